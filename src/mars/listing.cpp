#include "mars.h"

#include <array>
#include <cstdio>

namespace quorvane::mars {

namespace {

constexpr std::array<const char*, kOpcodeCount> kNames = {"MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMZ",
                                                          "JMN", "DJN", "CMP", "SLT", "SPL", "DAT", "JMP",
                                                          "SEQ", "SNE", "NOP", "LDP", "STP"};
constexpr std::array<const char*, kModifierCount> kMods = {"A", "B", "AB", "BA", "F", "X", "I"};
constexpr std::array<char, kModeCount> kModes = {'#', '$', '@', '<', '>', '*', '{', '}'};

// Fields are shown signed, the nearer way round the core.
long shown(std::uint32_t value, std::uint32_t coreSize) {
  return value > coreSize / 2 ? static_cast<long>(value) - static_cast<long>(coreSize) : static_cast<long>(value);
}

}  // namespace

std::string listing(const Warrior& warrior, const Settings& settings) {
  std::string out;
  char buf[256];
  std::snprintf(buf, sizeof buf, "Program \"%s\" (length %zu) by \"%s\"\n\n", warrior.name.c_str(), warrior.code.size(),
                warrior.author.c_str());
  out += buf;
  const bool startInside = warrior.start < warrior.code.size();
  if (startInside && !settings.strict88) out += "       ORG      START\n";
  for (std::size_t i = 0; i < warrior.code.size(); ++i) {
    const Instruction& ins = warrior.code[i];
    const bool strict = settings.strict88;
    std::snprintf(buf, sizeof buf, "%-6s %3s%c%-2s %c%6ld, %c%6ld %4s\n", i == warrior.start ? "START" : "",
                  kNames[static_cast<std::size_t>(ins.op)], strict ? ' ' : '.',
                  strict ? "  " : kMods[static_cast<std::size_t>(ins.mod)], kModes[static_cast<std::size_t>(ins.aMode)],
                  shown(ins.a, settings.coreSize), kModes[static_cast<std::size_t>(ins.bMode)],
                  shown(ins.b, settings.coreSize), "");
    out += buf;
  }
  if (startInside && settings.strict88) out += "       END      START\n";
  out += "\n";
  return out;
}

}  // namespace quorvane::mars
