// The Redcode names of an instruction's parts: one table for the assembler that reads them and
// the listing that prints them.
#pragma once

#include <optional>
#include <string_view>

#include "mars.h"

namespace quorvane::mars {

std::string_view opcodeName(Opcode op);
std::string_view modifierName(Modifier mod);
char modeSymbol(Mode mode);

// The part a word or a character names, if any; words are given upper-cased.
std::optional<Opcode> opcodeNamed(std::string_view upper);
std::optional<Modifier> modifierNamed(std::string_view upper);
std::optional<Mode> modeOfSymbol(char symbol);

}  // namespace quorvane::mars
