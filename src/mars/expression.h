// Redcode expression evaluation with pMARS 0.9.2's grammar: C-like operators, 26 registers
// assigned with "=", and that release's precedence climbing (its quirks included, since
// warriors' sizes depend on them).
#pragma once

#include <array>
#include <string_view>

namespace quorvane::mars {

enum class EvalStatus { Ok, Overflow, BadExpression, DivideByZero, TooDeep };

struct EvalResult {
  EvalStatus status = EvalStatus::Ok;
  long value = 0;

  bool failed() const {
    return status == EvalStatus::BadExpression || status == EvalStatus::DivideByZero || status == EvalStatus::TooDeep;
  }
};

class Evaluator {
 public:
  // How deep parentheses, signs and operators of rising precedence may nest.
  static constexpr int kMaxDepth = 2000;

  EvalResult evaluate(std::string_view text);
  void setRegister(char name, long value);

 private:
  enum Op : int { None = 0, Equal = 256, NotEqual, GreaterEq, LessEq, And, Or, Ident, Bad };

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char peekAt(std::size_t offset) const;
  void skipSpace();
  bool atTerminal() const;
  long climb(int prevPrec, long left, int op);
  long value();
  long registerValue(int index);
  int readOperator();
  long apply(long x, long y, int op);
  static int precedence(int op);

  std::string_view text_;
  std::size_t pos_ = 0;
  EvalStatus status_ = EvalStatus::Ok;
  int savedOp_ = None;
  int depth_ = 0;
  bool tooDeep_ = false;  // the text nests past kMaxDepth; it reads no further
  std::array<long, 26> registers_{};
};

}  // namespace quorvane::mars
