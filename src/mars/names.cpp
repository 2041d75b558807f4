/*
 * Turns opcodes, modifiers and modes into their Redcode spelling and back. Both directions use the
 * same constant tables, where the position of an entry is the value of its enumerator, so a change
 * to an enumeration in mars.h needs the same change here.
 */
#include "names.h"

#include <array>
#include <cstddef>

namespace quorvane::mars {

namespace {

// In the order of the enumerations, so that a value is its own index.
constexpr std::array<std::string_view, kOpcodeCount> kOpcodeNames = {
    "MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMZ", "JMN", "DJN", "CMP",
    "SLT", "SPL", "DAT", "JMP", "SEQ", "SNE", "NOP", "LDP", "STP"};
constexpr std::array<std::string_view, kModifierCount> kModifierNames = {"A", "B", "AB", "BA", "F", "X", "I"};
constexpr std::string_view kModeSymbols = "#$@<>*{}";
// Catches a missing symbol but not a wrong order, which would silently swap modes.
static_assert(kModeSymbols.size() == kModeCount);

// Compares whole words exactly: "mov" finds nothing, and neither does "MO".
template <typename Enum, std::size_t N>
std::optional<Enum> named(const std::array<std::string_view, N>& names, std::string_view upper) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == upper) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace

// There is no range check in these three: the value must be a real enumerator.
std::string_view opcodeName(Opcode op) { return kOpcodeNames[static_cast<std::size_t>(op)]; }
std::string_view modifierName(Modifier mod) { return kModifierNames[static_cast<std::size_t>(mod)]; }
char modeSymbol(Mode mode) { return kModeSymbols[static_cast<std::size_t>(mode)]; }

std::optional<Opcode> opcodeNamed(std::string_view upper) { return named<Opcode>(kOpcodeNames, upper); }
std::optional<Modifier> modifierNamed(std::string_view upper) { return named<Modifier>(kModifierNames, upper); }

std::optional<Mode> modeOfSymbol(char symbol) {
  const std::size_t at = kModeSymbols.find(symbol);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<Mode>(at);
}

}  // namespace quorvane::mars
