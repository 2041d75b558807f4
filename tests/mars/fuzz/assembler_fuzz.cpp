// libFuzzer target: any bytes, as a warrior at each hill size, must end in a warrior or an
// AssemblyError; with a warrior, one short round must run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorvane::mars::Settings s;
  const std::uint32_t cores[] = {80, 800, 8000};
  s.coreSize = cores[size % 3];
  s.maxLength = s.coreSize == 80 ? 5 : s.coreSize == 800 ? 20 : 100;
  s.minDistance = s.maxLength;
  s.maxProcesses = 64;
  s.maxCycles = 200;
  s.pspaceSize = quorvane::mars::defaultPspaceSize(s.coreSize);
  try {
    const quorvane::mars::Warrior w = quorvane::mars::assemble(text, "fuzz.red", s);
    const quorvane::mars::Warrior imp = quorvane::mars::assemble("mov 0, 1", "imp.red", s);
    const quorvane::mars::Warrior pair[] = {w, imp};
    quorvane::mars::BattleOptions o;
    o.seeding = quorvane::mars::Seeding::Checksum;
    o.threads = 1;
    (void)quorvane::mars::Mars(s).fight(pair, o);
  } catch (const quorvane::mars::AssemblyError&) {
  }
  return 0;
}
