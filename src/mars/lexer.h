// Splitting Redcode text into the token classes the assembler's passes work with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::mars {

enum class TokenKind { None, Number, Name, Operator, Mode, Append, Comment, Separator, Dot, Other };

struct Token {
  TokenKind kind = TokenKind::None;
  std::string text;
  std::size_t end = 0;  // index just past the token
};

bool isBlank(char c);
bool startsName(char c);

// The token starting at or after `pos` (blanks skipped).
Token nextToken(std::string_view line, std::size_t pos);

// ASCII only: Redcode's words are ASCII, and the DOS box's code page 437 rule is for file names.
std::string upperCase(std::string_view text);

}  // namespace quorvane::mars
