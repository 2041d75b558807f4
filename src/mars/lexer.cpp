/*
 * Cuts one line of Redcode into tokens, one per call. A caller passes the `end` of one token as
 * the next `pos` and stops when the kind is None. Nothing is kept between calls, so the same place
 * can be read twice, and a token owns a copy of its text.
 */
#include "lexer.h"

#include <cctype>

#include "names.h"

namespace quorvane::mars {

namespace {

// '*', '<' and '>' are not listed: they are mode symbols too, and come out as Mode.
constexpr std::string_view kOperatorChars = "()/+-%!=";

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool startsName(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Token nextToken(std::string_view line, std::size_t pos) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  Token token;
  if (pos >= line.size()) {
    token.end = pos;
    return token;
  }
  const std::size_t begin = pos;
  const char c = line[pos];
  if (isDigit(c)) {
    while (pos < line.size() && isDigit(line[pos])) ++pos;
    token.kind = TokenKind::Number;
  } else if (startsName(c)) {
    while (pos < line.size() && isAlnum(line[pos])) ++pos;
    token.kind = TokenKind::Name;
  } else {
    // Past the end of the line '\0' stands for the next character, so a final '&' is an Append and
    // a final '|' is Other.
    const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
    if (kOperatorChars.find(c) != std::string_view::npos) {
      token.kind = TokenKind::Operator;
    } else if (modeOfSymbol(c)) {
      token.kind = TokenKind::Mode;
    } else if (c == '&') {
      token.kind = next == '&' ? TokenKind::Operator : TokenKind::Append;
      if (next == '&') ++pos;
    } else if (c == ';') {
      // Only the ';' itself is the token; the rest of the line is left to the caller.
      token.kind = TokenKind::Comment;
    } else if (c == ',') {
      token.kind = TokenKind::Separator;
    } else if (c == '.') {
      token.kind = TokenKind::Dot;
    } else if (c == '|' && next == '|') {
      token.kind = TokenKind::Operator;
      ++pos;
    } else {
      token.kind = TokenKind::Other;
    }
    ++pos;
  }
  token.text = std::string(line.substr(begin, pos - begin));
  token.end = pos;
  return token;
}

}  // namespace quorvane::mars
