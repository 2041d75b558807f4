/*
 * Prints an assembled warrior as load-file text: a title line, then one line per instruction, with
 * the start marked by a START label. Under the '88 rules the modifiers are left blank and the
 * start is named by an END line after the code instead of an ORG line before it.
 */
#include "mars.h"

#include <cstdio>
#include <string_view>

#include "names.h"

namespace quorvane::mars {

namespace {

// Fields are shown signed, the nearer way round the core.
long shown(std::uint32_t value, std::uint32_t coreSize) {
  // In a core of 8000, 7999 is shown as -1 and 4001 as -3999, while 4000 stays 4000.
  return value > coreSize / 2 ? static_cast<long>(value) - static_cast<long>(coreSize) : static_cast<long>(value);
}

}  // namespace

std::string listing(const Warrior& warrior, const Settings& settings) {
  std::string out;
  char buf[256];
  std::snprintf(buf, sizeof buf, "Program \"%s\" (length %zu) by \"%s\"\n\n", warrior.name.c_str(), warrior.code.size(),
                warrior.author.c_str());
  out += buf;
  // A start past the code gets no START label, so the line that would refer to it is left out too.
  const bool startInside = warrior.start < warrior.code.size();
  if (startInside && !settings.strict88) out += "       ORG      START\n";
  for (std::size_t i = 0; i < warrior.code.size(); ++i) {
    const Instruction& ins = warrior.code[i];
    const bool strict = settings.strict88;
    const std::string_view op = opcodeName(ins.op);
    const std::string_view mod = strict ? "  " : modifierName(ins.mod);
    std::snprintf(buf, sizeof buf, "%-6s %3.*s%c%-2.*s %c%6ld, %c%6ld %4s\n", i == warrior.start ? "START" : "",
                  static_cast<int>(op.size()), op.data(), strict ? ' ' : '.', static_cast<int>(mod.size()), mod.data(),
                  modeSymbol(ins.aMode), shown(ins.a, settings.coreSize), modeSymbol(ins.bMode),
                  shown(ins.b, settings.coreSize), "");
    out += buf;
  }
  if (startInside && settings.strict88) out += "       END      START\n";
  out += "\n";
  return out;
}

}  // namespace quorvane::mars
