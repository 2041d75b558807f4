/*
 * Computes an integer expression straight from its text by recursive descent, building no tree.
 * Evaluation starts in climb, which takes operands from value and operators from readOperator and
 * combines them with apply; value re-enters climb for parentheses and for the right side of a
 * register assignment. They share one cursor, one status and one depth count, reset for each text,
 * while the registers keep their values from one text to the next.
 */
#include "expression.h"

#include <cctype>
#include <climits>

namespace quorvane::mars {

namespace {

// The cast matters: a negative char passed to the cctype functions is undefined behaviour.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

EvalResult Evaluator::evaluate(std::string_view text) {
  text_ = text;
  pos_ = 0;
  status_ = EvalStatus::Ok;
  depth_ = 0;
  tooDeep_ = false;
  // Ident makes apply return its right operand, so the 0 on the left is dropped; -1 lies below
  // every precedence, so no operator is handed back from this level.
  const long result = climb(-1, 0, Ident);
  if (pos_ < text_.size()) status_ = EvalStatus::BadExpression;  // characters left over
  // Comes last because unwinding from too deep a nest can also record a missing parenthesis.
  if (tooDeep_) status_ = EvalStatus::TooDeep;
  return {status_, result};
}

void Evaluator::setRegister(char name, long value) {
  const int c = std::toupper(static_cast<unsigned char>(name));
  if (c >= 'A' && c <= 'Z') registers_[static_cast<std::size_t>(c - 'A')] = value;
}

char Evaluator::peekAt(std::size_t offset) const {
  return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0';
}

void Evaluator::skipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

bool Evaluator::atTerminal() const { return peek() == ')' || peek() == '\0'; }

int Evaluator::precedence(int op) {
  switch (op) {
    case '*': case '/': case '%': return 5;
    case '+': case '-': return 4;
    case '>': case '<': case Equal: case NotEqual: case GreaterEq: case LessEq: return 3;
    case And: return 2;
    case Or: return 1;
    default: return 0;
  }
}

// Precedence climbing as pMARS 0.9.2 did it. The pushed-back operator is shared by all
// levels of the recursion; a lower-precedence operator met deep inside is handed back up
// through it. Mixed chains like a-b-c+d come out as that release computed them.
long Evaluator::climb(int prevPrec, long left, int op) {
  if (++depth_ > kMaxDepth) {
    tooDeep_ = true;
    // Moving to the end of the text makes every level still open see a terminal and return.
    pos_ = text_.size();
    --depth_;
    return 0;
  }
  long result = 0;
  const long right = value();
  skipSpace();
  if (atTerminal()) {
    result = apply(left, right, op);
    --depth_;
    return result;
  }
  const int nextOp = readOperator();
  // Cleared so that the test after the recursive call sees only an operator handed back by that
  // call.
  savedOp_ = None;
  const int prec1 = precedence(op);
  const int prec2 = precedence(nextOp);
  if (prec1 >= prec2) {
    // In 1-2*3+4 the level holding 2*3 has prevPrec 4 and meets "+", also 4, so it goes on to 6+4
    // = 10 and the whole gives 1-10 = -9.
    if (prec2 >= prevPrec || prec1 <= prevPrec) {
      result = climb(prec1, apply(left, right, op), nextOp);
    } else {
      result = apply(left, right, op);
      savedOp_ = nextOp;
    }
  } else {
    const long sub = climb(prec1, right, nextOp);
    result = apply(left, sub, op);
    // In 1+2*3==7 the product level hands "==" back, since 3 is below its prevPrec of 4. This
    // level first forms 1+6 = 7, then compares it with 7 and gives 1.
    if (savedOp_ != None && precedence(savedOp_) >= prevPrec) {
      const int pending = savedOp_;
      result = climb(prec2, result, pending);
      savedOp_ = None;
    }
  }
  --depth_;
  return result;
}

long Evaluator::value() {
  skipSpace();
  const char c = peek();
  if (c == '(') {
    ++pos_;
    const long inner = climb(-1, 0, Ident);
    if (peek() != ')') status_ = EvalStatus::BadExpression;
    if (pos_ < text_.size()) ++pos_;
    return inner;
  }
  if (c == '-' || c == '!' || c == '+') {
    // A run of signs nests as parentheses do, and is bounded the same way.
    ++pos_;
    if (++depth_ > kMaxDepth) {
      tooDeep_ = true;
      pos_ = text_.size();
      --depth_;
      return 0;
    }
    const long v = value();
    --depth_;
    if (c == '+') return v;
    if (c == '!') return v ? 0 : 1;
    long negated = 0;
    // LONG_MIN has no positive counterpart; it is returned unchanged and the status is left alone.
    if (__builtin_mul_overflow(v, -1L, &negated)) return LONG_MIN;
    return negated;
  }
  const int upper = std::toupper(static_cast<unsigned char>(c));
  if (upper >= 'A' && upper <= 'Z') {
    ++pos_;
    return registerValue(upper - 'A');
  }
  if (!isDigit(c)) {
    status_ = EvalStatus::BadExpression;
    return 0;
  }
  long v = 0;
  while (isDigit(peek())) {
    const long digit = peek() - '0';
    // The limit is tested before multiplying, so the signed arithmetic cannot overflow. Saturation
    // does not set the Overflow status.
    v = (v > (LONG_MAX - digit) / 10) ? LONG_MAX : v * 10 + digit;  // as strtol saturates
    ++pos_;
  }
  return v;
}

long Evaluator::registerValue(int index) {
  skipSpace();
  auto& reg = registers_[static_cast<std::size_t>(index)];
  // A single "=" assigns everything up to the closing parenthesis or the end, so 1+a=2+3 stores 5
  // in the register and yields 6; "==" is left for readOperator.
  if (peek() == '=' && peekAt(1) != '=') {
    ++pos_;
    reg = climb(-1, 0, Ident);
  }
  return reg;
}

// The second character of a two-character operator is consumed even when it does not
// complete the operator; the operator is then unusable.
int Evaluator::readOperator() {
  const char c = peek();
  ++pos_;
  auto pair = [this](char second, int op) {
    const bool match = peek() == second;
    if (pos_ < text_.size()) ++pos_;
    return match ? op : Bad;
  };
  switch (c) {
    case '&': return pair('&', And);
    case '|': return pair('|', Or);
    case '=': return pair('=', Equal);
    case '!': return pair('=', NotEqual);
    case '<':
      if (peek() == '=') { ++pos_; return LessEq; }
      return '<';
    case '>':
      if (peek() == '=') { ++pos_; return GreaterEq; }
      return '>';
    // An unknown character passes through as its own code, below the Op values that start at 256;
    // apply then rejects it.
    default: return static_cast<unsigned char>(c);
  }
}

long Evaluator::apply(long x, long y, int op) {
  long z = 0;
  auto overflowed = [this](bool flag) {
    // Overflow never replaces a graver status, while the graver ones overwrite it. The wrapped
    // result is still returned.
    if (flag && status_ == EvalStatus::Ok) status_ = EvalStatus::Overflow;
  };
  switch (op) {
    case '+': overflowed(__builtin_add_overflow(x, y, &z)); return z;
    case '-': overflowed(__builtin_sub_overflow(x, y, &z)); return z;
    case '*': overflowed(__builtin_mul_overflow(x, y, &z)); return z;
    case '/':
    case '%':
      if (y == 0) {
        status_ = EvalStatus::DivideByZero;
        return 0;
      }
      // This quotient does not fit in a long, and the division itself would be undefined
      // behaviour.
      if (x == LONG_MIN && y == -1) {
        overflowed(true);
        return op == '/' ? LONG_MIN : 0;
      }
      return op == '/' ? x / y : x % y;
    // Both sides have been evaluated by now, so there is no short circuit: 0&&1/0 still reports
    // DivideByZero.
    case And: return (x && y) ? 1 : 0;
    case Or: return (x || y) ? 1 : 0;
    case Equal: return x == y;
    case NotEqual: return x != y;
    case '<': return x < y;
    case '>': return x > y;
    case LessEq: return x <= y;
    case GreaterEq: return x >= y;
    case Ident: return y;
    default:
      status_ = EvalStatus::BadExpression;
      return 0;
  }
}

}  // namespace quorvane::mars
