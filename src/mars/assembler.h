// The Redcode assembler. It follows pMARS 0.9.2's two passes: the first expands EQU text,
// FOR/ROF blocks and backward label references line by line; the second parses each
// expanded line, resolves forward references and evaluates the fields. Keeping that shape
// keeps pMARS's corner cases (which warriors assemble, and to what) without a table of
// special rules.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "lexer.h"
#include "mars.h"

namespace quorvane::mars {

class Assembler {
 public:
  Assembler(const Settings& settings, std::string fileName);
  Warrior run(std::string_view source);

 private:
  // What a pass-1 step produced, as pMARS's traversal reports it.
  enum class Step { Nothing, Label, Value, Command, Pseudo, For, Rof, Error };
  enum class RefKind { Text, Counter, Label };

  struct Line {
    std::string text;
    std::size_t source = 0;  // index into sources_
  };
  using LineList = std::vector<Line>;

  struct Ref {
    std::vector<std::string> names;
    RefKind kind = RefKind::Label;
    LineList text;
    std::uint16_t value = 0;
    bool visiting = false;
  };

  struct Cursor {
    const LineList* list = nullptr;
    std::size_t index = 0;
    bool hasNext() const { return list != nullptr && index + 1 < list->size(); }
    const Line& line() const { return (*list)[index]; }
  };

  enum class State { Opcode, ModOrOperand, Modifier, AOperand, AExpression, BOperand, BExpression };

  struct Parsed {
    int opcode = 0;
    std::optional<Modifier> mod;
    Mode aMode = Mode::Direct;
    Mode bMode = Mode::Direct;
    std::string aExpr;
    std::string bExpr;
    bool hasExpression = false;
  };

  // reading
  void readSource(std::string_view source);
  void directive(const std::string& text, std::size_t afterSemicolon, std::size_t sourceIndex, bool& stop);

  // pass 1
  void expand();
  Step traverse(std::string_view text, std::string& dest, Step context);
  Step traverseName(std::string_view text, const Token& token, std::string& dest, Step context);
  Step blockFor(std::string_view expr, std::string& dest);
  Step equate(std::string_view expr);
  Step substitute(std::string_view rest, std::string& dest, Step context, Ref& ref);
  void checkAssert(std::string_view text, std::size_t pos, std::string& dest);
  Ref* lookup(std::string_view name);
  Ref& addRef(RefKind kind);
  void emit(const std::string& text, std::size_t source);

  // pass 2
  void encode(Warrior& warrior);
  Parsed parse(const std::string& text);
  void automaton(std::string_view text, State state, Parsed& out);
  void automatonName(std::string_view text, const Token& token, State state, Parsed& out);
  void appendExpr(Parsed& out, State state, const std::string& piece);
  void applyDefaults(Parsed& out);
  long evaluateField(const std::string& expr, bool& ok);

  // diagnostics
  void error(const std::string& message, std::optional<std::size_t> source);
  void warning(const std::string& message, std::optional<std::size_t> source);
  std::string where(std::optional<std::size_t> source) const;
  void spend();

  const Settings& settings_;
  std::string fileName_;
  Evaluator eval_;

  std::vector<std::string> sources_;
  std::vector<unsigned> sourceLines_;
  LineList lines_;
  LineList expanded_;
  std::list<Ref> refs_;
  std::vector<std::string> pendingLabels_;

  Cursor cursor_;
  int skipDepth_ = 0;        // nesting of FOR blocks being skipped
  unsigned instruction_ = 0;  // instructions counted so far in the current pass
  bool more_ = true;          // false once END is met
  bool sawAssert_ = false;
  int opcode_ = 0;
  State lastState_ = State::Opcode;
  std::uint64_t budget_ = 0;
  int automatonDepth_ = 0;

  Warrior warrior_;
  std::vector<std::string> errors_;
  std::optional<std::uint32_t> startOffset_;
};

}  // namespace quorvane::mars
