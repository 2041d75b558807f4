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
#include <variant>
#include <vector>

#include "expression.h"
#include "lexer.h"
#include "mars.h"

namespace quorvane::mars {

// The words that stand where an opcode does and make no instruction.
enum class PseudoOp : std::uint8_t { Org, End, Pin };

// What the opcode place of a line holds.
using Operation = std::variant<Opcode, PseudoOp>;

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
  // Where the line parser goes after a token: its next state, and where it reads on.
  struct Transition {
    State state = State::Opcode;
    std::size_t pos = 0;
  };

  struct Parsed {
    Operation operation;
    std::optional<Modifier> mod;
    Mode aMode = Mode::Direct;
    Mode bMode = Mode::Direct;
    std::string aExpr;
    std::string bExpr;
    bool hasExpression = false;
  };

  // reading
  void readSource(std::string_view source);
  void directive(const std::string& text, std::size_t afterSemicolon, std::size_t sourceIndex);

  // Pass 1 keeps where it is in a line on a stack of its own, not in nested calls, so that
  // neither a long line nor a long chain of EQUs, each naming the one before, can exhaust the
  // program's stack. A Scan frame reads text token by token; an Operation frame finishes an
  // instruction once its operands are read; a Substitution frame goes through the lines of
  // EQU text and then reads on after the name that stood for it.
  struct Frame {
    enum class Kind { Scan, Operation, Substitution };
    Kind kind = Kind::Scan;
    std::string_view text;           // Scan: what is left to read; Substitution: what follows the name
    Step context = Step::Nothing;    // Scan
    bool pseudo = false;             // Operation
    bool end = false;                // Operation: END, which ends the warrior
    Ref* ref = nullptr;              // Substitution
    Cursor saved;                    // Substitution: the cursor to go back to
  };
  using Traversal = std::vector<Frame>;
  static Frame scan(std::string_view text, Step context);

  // pass 1
  void expand();
  Step traverse(std::string_view text, std::string& dest, Step context);
  // Each of these works on the frame on top: a result ends that frame; none means that the
  // frame reads on, became another, or has a new one above it.
  std::optional<Step> scanToken(Traversal& t, std::string& dest);
  std::optional<Step> finishFrame(Traversal& t, std::string& dest, Step inner);
  static bool atLineStart(Step context);
  std::optional<Step> traverseName(Traversal& t, const Token& token, std::string& dest);
  Step traverseBlockWord(const std::string& upper, std::string_view rest, std::string& dest, Step context);
  std::optional<Step> traverseCurline(Traversal& t, const Token& token, std::string& dest);
  std::optional<Step> traverseOperation(Traversal& t, const Token& token, const std::string& upper,
                                        Operation operation, std::string& dest);
  std::optional<Step> traverseSymbol(Traversal& t, const Token& token, std::string& dest);
  std::optional<Step> traverseReference(Traversal& t, std::size_t pos, const std::string& name, Ref& ref,
                                        std::string& dest);
  std::string pasteCounters(std::string_view text, std::string name, std::size_t& pos);
  void bindLabels();
  Step blockFor(std::string_view expr, std::string& dest);
  Step equate(std::string_view expr);
  void checkAssert(std::string_view text, std::size_t pos, std::string& dest);
  Ref* lookup(std::string_view name);
  Ref& addRef(RefKind kind);
  void emit(const std::string& text, std::size_t source);

  // pass 2
  void encode(Warrior& warrior);
  Parsed parse(const std::string& text);
  // The automaton's steps return no transition where the text's parse ends: at an error, or
  // at a name, whose value parses the rest.
  void automaton(std::string_view text, State state, Parsed& out);
  std::optional<Transition> atOpcode(const Token& token, Parsed& out);
  std::optional<Transition> atOperand(std::string_view text, const Token& token, std::size_t pos, State state,
                                      Parsed& out);
  std::optional<Transition> atModifier(const Token& token, Parsed& out);
  std::optional<Transition> inExpression(std::string_view text, const Token& token, State state, Parsed& out);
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
  int forDepth_ = 0;         // nesting of FOR blocks being repeated
  unsigned instruction_ = 0;  // instructions counted so far in the current pass
  bool more_ = true;          // false once END is met
  bool sawAssert_ = false;
  State lastState_ = State::Opcode;
  std::uint64_t budget_ = 0;
  int automatonDepth_ = 0;

  Warrior warrior_;
  std::vector<std::string> errors_;
  std::optional<std::uint32_t> startOffset_;
};

}  // namespace quorvane::mars
