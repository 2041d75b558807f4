#include "assembler.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "lexer.h"

namespace quorvane::mars {

namespace {

constexpr std::array<std::string_view, 22> kOpcodeNames = {
    "MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMZ", "JMN", "DJN", "CMP", "SLT",
    "SPL", "DAT", "JMP", "SEQ", "SNE", "NOP", "LDP", "STP", "ORG", "END", "PIN"};
constexpr int kInstructionOps = kOpcodeCount;  // below this: instructions
constexpr int kOrg = 19;
constexpr int kEnd = 20;
constexpr int kPin = 21;
constexpr int kNotOpcode = 22;

constexpr std::array<std::string_view, 7> kModifierNames = {"A", "B", "AB", "BA", "F", "X", "I"};
constexpr std::string_view kModeChars = "#$@<>*{}";

// pMARS hard limits: the largest warrior it loads, and how many labels may share a line.
constexpr unsigned kMaxInstructions = 1000;
constexpr std::size_t kMaxLabelGroup = 7;
constexpr std::size_t kMaxErrors = 9;
// Bounds on the work hostile input can cause; far beyond any real warrior.
constexpr std::size_t kMaxExpandedLines = 4 * kMaxInstructions;
constexpr std::uint64_t kWorkBudget = 2'000'000;
constexpr std::size_t kMaxTextLength = 1 << 16;
constexpr int kMaxAutomatonDepth = 500;

int opcodeIndex(std::string_view upper) {
  for (std::size_t i = 0; i < kOpcodeNames.size(); ++i)
    if (kOpcodeNames[i] == upper) return static_cast<int>(i);
  return kNotOpcode;
}

std::optional<Modifier> modifierFrom(std::string_view upper) {
  for (std::size_t i = 0; i < kModifierNames.size(); ++i)
    if (kModifierNames[i] == upper) return static_cast<Modifier>(i);
  return std::nullopt;
}

Mode modeFrom(char c) { return static_cast<Mode>(kModeChars.find(c)); }

bool isAFieldMode(Mode m) { return m == Mode::AIndirect || m == Mode::APredec || m == Mode::APostinc; }

std::string twoDigits(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u", v);
  return buf;
}

bool nextIsBlank(std::string_view text, std::size_t pos) { return pos < text.size() && isBlank(text[pos]); }

}  // namespace

Assembler::Assembler(const Settings& settings, std::string fileName)
    : settings_(settings), fileName_(std::move(fileName)) {}

std::string Assembler::where(std::optional<std::size_t> source) const {
  if (!source) return fileName_;
  return fileName_ + ":" + std::to_string(sourceLines_[*source]);
}

void Assembler::error(const std::string& message, std::optional<std::size_t> source) {
  if (errors_.size() >= kMaxErrors) return;
  std::string text = where(source) + ": error: " + message;
  if (source) text += "\n    " + sources_[*source];
  errors_.push_back(std::move(text));
}

void Assembler::warning(const std::string& message, std::optional<std::size_t> source) {
  warrior_.warnings.push_back(where(source) + ": warning: " + message);
}

void Assembler::spend() {
  if (++budget_ == kWorkBudget) error("the source expands beyond any warrior's size", std::nullopt);
}

Warrior Assembler::run(std::string_view source) {
  warrior_ = Warrior{};
  warrior_.fileName = fileName_;
  const std::array<std::pair<std::string_view, std::uint64_t>, 9> predefined = {{
      {"CORESIZE", settings_.coreSize},
      {"MAXPROCESSES", settings_.maxProcesses},
      {"MAXCYCLES", settings_.maxCycles},
      {"MAXLENGTH", settings_.maxLength},
      {"MINDISTANCE", settings_.minDistance},
      {"VERSION", 92},
      {"WARRIORS", settings_.warriors},
      {"ROUNDS", settings_.rounds},
      {"PSPACESIZE", settings_.pspaceSize},
  }};
  sources_.push_back("");
  sourceLines_.push_back(0);
  for (const auto& [name, value] : predefined) {
    Ref& ref = addRef(RefKind::Text);
    ref.names.emplace_back(name);
    ref.text.push_back({std::to_string(value), 0});
  }
  readSource(source);
  expand();
  if (!pendingLabels_.empty()) warning("labels at the end name no instruction", std::nullopt);
  if (!sawAssert_) warning("missing ';assert'; the warrior may not suit these settings", std::nullopt);
  encode(warrior_);
  if (!errors_.empty()) {
    std::string all;
    for (const auto& e : errors_) all += e + "\n";
    throw AssemblyError(all);
  }
  return std::move(warrior_);
}

// Lines end in LF, CR LF or CR. A backslash just before the end joins the next line, even
// inside a comment, as pMARS 0.9.2 read it (real warriors depend on that).
void Assembler::readSource(std::string_view source) {
  std::size_t pos = 0;
  unsigned physical = 0;
  int redcodeSeen = 0;
  bool stop = false;
  while (pos < source.size() && !stop) {
    std::string logical;
    const unsigned firstLine = physical + 1;
    bool joined = true;
    while (joined && pos < source.size()) {
      std::size_t end = pos;
      while (end < source.size() && source[end] != '\n' && source[end] != '\r') ++end;
      std::string_view piece = source.substr(pos, end - pos);
      piece = piece.substr(0, piece.find('\0'));  // C text ends at a NUL byte
      ++physical;
      pos = end;
      if (pos < source.size()) {
        const bool crlf = source[pos] == '\r' && pos + 1 < source.size() && source[pos + 1] == '\n';
        pos += crlf ? 2 : 1;
      }
      joined = !piece.empty() && piece.back() == '\\';
      if (joined) piece.remove_suffix(1);
      if (logical.size() + piece.size() > kMaxTextLength) {
        error("line too long", std::nullopt);
        return;
      }
      logical += piece;
    }
    sources_.push_back(logical);
    sourceLines_.push_back(firstLine);
    const std::size_t index = sources_.size() - 1;
    const Token first = nextToken(logical, 0);
    if (first.kind == TokenKind::None) continue;
    if (first.kind == TokenKind::Comment) {
      const Token word = nextToken(logical, first.end);
      if (word.kind == TokenKind::Name && upperCase(word.text) == "REDCODE" && word.end == first.end + 7) {
        // Text before the first ;redcode is not part of the warrior; a second one ends it.
        if (++redcodeSeen == 1) lines_.clear();
        else stop = true;
        continue;
      }
      directive(logical, first.end, index, stop);
      continue;
    }
    std::string code = logical.substr(0, logical.find(';'));
    lines_.push_back({std::move(code), index});
  }
}

void Assembler::directive(const std::string& text, std::size_t afterSemicolon, std::size_t sourceIndex, bool&) {
  const Token word = nextToken(text, afterSemicolon);
  if (word.kind != TokenKind::Name) return;
  const std::string key = upperCase(word.text);
  std::size_t rest = word.end;
  while (rest < text.size() && isBlank(text[rest])) ++rest;
  const std::string value = text.substr(rest);
  if (key == "NAME") {
    warrior_.name = value.empty() ? "Unknown" : value;
  } else if (key == "AUTHOR") {
    warrior_.author = value.empty() ? "Anonymous" : value;
  } else if (key == "ASSERT") {
    // Kept in the line list so that it is checked where it stands, after the EQUs above it.
    std::string kept = text.substr(0, rest) + value.substr(0, value.find(';'));
    lines_.push_back({std::move(kept), sourceIndex});
  }
}

Assembler::Ref* Assembler::lookup(std::string_view name) {
  for (auto it = refs_.rbegin(); it != refs_.rend(); ++it)
    for (const auto& n : it->names)
      if (n == name) return &*it;
  return nullptr;
}

Assembler::Ref& Assembler::addRef(RefKind kind) {
  refs_.emplace_back();
  refs_.back().kind = kind;
  return refs_.back();
}

void Assembler::emit(const std::string& text, std::size_t source) {
  if (expanded_.size() >= kMaxExpandedLines) {
    if (expanded_.size() == kMaxExpandedLines) error("too many instructions", source);
    expanded_.push_back({"", source});
    more_ = false;
    return;
  }
  expanded_.push_back({text, source});
}

void Assembler::expand() {
  more_ = true;
  skipDepth_ = 0;
  instruction_ = 0;
  cursor_ = {&lines_, 0};
  for (std::size_t i = 0; i < lines_.size() && more_ && budget_ < kWorkBudget; i = cursor_.index + 1) {
    cursor_ = {&lines_, i};
    std::string dest;
    const Step step = traverse(lines_[i].text, dest, Step::Nothing);
    if (step == Step::Command) emit(dest, cursor_.line().source);
    else if (step == Step::Rof) error("ROF without FOR", cursor_.line().source);
  }
}

// One token of pass 1, then the rest of the line; `context` says what the line has shown
// so far (nothing, labels, or an instruction whose operands are being copied).
Assembler::Step Assembler::traverse(std::string_view text, std::string& dest, Step context) {
  std::size_t pos = 0;
  for (;;) {
    spend();
    if (budget_ >= kWorkBudget || dest.size() > kMaxTextLength) return Step::Error;
    const Token token = nextToken(text, pos);
    const bool lineStart = context == Step::Nothing || context == Step::Label || context == Step::Error;
    switch (token.kind) {
      case TokenKind::None:
        return context;
      case TokenKind::Comment:
        if (context == Step::Nothing && skipDepth_ == 0) checkAssert(text, token.end, dest);
        return context;
      case TokenKind::Name:
        return traverseName(text, token, dest, context);
      default:
        if (skipDepth_ > 0) return Step::Nothing;
        if (lineStart) {
          error("unexpected '" + token.text + "' (not an opcode or label)", cursor_.line().source);
          return Step::Error;
        }
        dest += token.text;
        pos = token.end;
        continue;
    }
  }
}

Assembler::Step Assembler::traverseName(std::string_view text, const Token& token, std::string& dest, Step context) {
  const std::string upper = upperCase(token.text);
  const bool lineStart = context == Step::Nothing || context == Step::Label || context == Step::Error;
  const std::string_view rest = text.substr(token.end);
  const std::size_t source = cursor_.line().source;
  if (upper == "ROF") {
    if (skipDepth_ > 0) --skipDepth_;
    else if (lineStart) return Step::Rof;
    else error("ROF out of place", source);
    return Step::Error;
  }
  if (upper == "FOR") {
    if (skipDepth_ > 0) ++skipDepth_;
    else if (lineStart) return blockFor(rest, dest);
    else error("FOR out of place", source);
    return Step::Error;
  }
  if (token.text == "CURLINE") {
    if (skipDepth_ > 0) return Step::Nothing;
    if (lineStart) {
      error("CURLINE stands only in an operand", source);
      return Step::Error;
    }
    dest += std::to_string(instruction_);
    if (nextIsBlank(text, token.end)) dest += ' ';
    return traverse(rest, dest, context);
  }
  if (upper == "EQU") {
    if (skipDepth_ > 0) return Step::Nothing;
    if (lineStart) return equate(rest);
    error("EQU out of place", source);
    return Step::Error;
  }
  const int op = opcodeIndex(upper);
  if (op < kNotOpcode) {
    if (skipDepth_ > 0) return Step::Nothing;
    if (!lineStart) {
      error("opcode " + token.text + " out of place", source);
      return Step::Error;
    }
    // The opcode and whatever sticks to it (a modifier, say) are copied as they stand.
    std::size_t pos = token.end;
    std::string word = upper;
    while (pos < text.size() && !isBlank(text[pos])) word += text[pos++];
    if (pos < text.size()) word += ' ';
    dest += word;
    const Step step = traverse(text.substr(pos), dest, op < kInstructionOps ? Step::Value : Step::Pseudo);
    if (step == Step::Error) return Step::Error;
    if (!pendingLabels_.empty()) {
      Ref& ref = addRef(RefKind::Label);
      ref.names = std::move(pendingLabels_);
      ref.value = static_cast<std::uint16_t>(instruction_);
      pendingLabels_.clear();
    }
    if (op < kInstructionOps) ++instruction_;
    else if (op == kEnd) more_ = false;
    return Step::Command;
  }
  if (skipDepth_ > 0) return traverse(rest, dest, Step::Nothing);

  // name&counter pastes a FOR counter's value, two digits wide, onto the name.
  std::string name = token.text;
  std::size_t pos = token.end;
  bool pasting = true;
  while (pos + 1 < text.size() && text[pos] == '&' && std::isalpha(static_cast<unsigned char>(text[pos + 1]))) {
    const Token part = nextToken(text, pos + 1);
    pos = part.end;
    if (!pasting) break;
    const Ref* counter = lookup(part.text);
    if (counter != nullptr && counter->kind == RefKind::Counter) {
      name += twoDigits(counter->value);
    } else {
      error("'" + part.text + "' is not a FOR counter", source);
      pasting = false;
    }
  }
  const std::string_view after = text.substr(pos);
  if (Ref* ref = lookup(name)) {
    if (ref->kind == RefKind::Text) {
      if (ref->visiting) {
        error("'" + name + "' refers to itself", source);
        return Step::Error;
      }
      return substitute(after, dest, context, *ref);
    }
    if (lineStart) {
      warning("'" + name + "' is defined twice; the line is dropped", source);
      return Step::Error;
    }
    std::string value;
    if (ref->kind == RefKind::Counter) value = twoDigits(ref->value);
    else if (context == Step::Pseudo) value = std::to_string(ref->value);
    else value = std::to_string(static_cast<int>(ref->value) - static_cast<int>(instruction_));
    if (nextIsBlank(text, pos)) value += ' ';
    dest += value;
    return traverse(after, dest, context);
  }
  if (lineStart) {
    if (pendingLabels_.size() < kMaxLabelGroup) pendingLabels_.push_back(name);
    else error("too many labels on one line", source);
    std::size_t next = pos;
    if (next < text.size() && text[next] == ':') ++next;
    return traverse(text.substr(next), dest, Step::Label);
  }
  dest += name;
  if (nextIsBlank(text, pos)) dest += ' ';
  return traverse(after, dest, context);
}

void Assembler::checkAssert(std::string_view text, std::size_t pos, std::string& dest) {
  const Token word = nextToken(text, pos);
  if (word.kind != TokenKind::Name || upperCase(word.text) != "ASSERT") return;
  traverse(text.substr(word.end), dest, Step::Value);
  const EvalResult r = eval_.evaluate(dest);
  if (r.failed()) {
    warning("';assert' expression cannot be evaluated", cursor_.line().source);
    return;
  }
  sawAssert_ = true;
  if (r.value == 0) error("assertion failed", cursor_.line().source);
}

Assembler::Step Assembler::blockFor(std::string_view expr, std::string& dest) {
  std::vector<std::string> counterName;
  if (!pendingLabels_.empty()) {
    counterName.push_back(pendingLabels_.back());
    pendingLabels_.pop_back();
    if (!pendingLabels_.empty()) {
      Ref& ref = addRef(RefKind::Label);
      ref.names = std::move(pendingLabels_);
      ref.value = static_cast<std::uint16_t>(instruction_);
    }
    pendingLabels_.clear();
  }
  dest.clear();
  traverse(expr, dest, Step::Value);
  const std::size_t source = cursor_.line().source;
  const EvalResult r = eval_.evaluate(dest);
  if (r.failed()) {
    error(r.status == EvalStatus::DivideByZero ? "division by zero" : "bad FOR count", source);
    return Step::For;
  }
  if (r.value <= 0) {
    ++skipDepth_;
    return Step::For;
  }
  Ref& counter = addRef(RefKind::Counter);
  counter.names = std::move(counterName);
  counter.visiting = true;
  Ref* counterPtr = &counter;
  // pMARS counts in 16 bits; the count wraps the same way.
  const auto count = static_cast<std::uint16_t>(r.value);
  const Cursor start = cursor_;
  for (counterPtr->value = 1; more_ && counterPtr->value <= count && counterPtr->value != 0; ++counterPtr->value) {
    cursor_ = start;
    while (more_) {
      if (budget_ >= kWorkBudget) {
        more_ = false;
        break;
      }
      if (!cursor_.hasNext()) {
        warning("FOR without ROF", std::nullopt);
        more_ = false;
        break;
      }
      ++cursor_.index;
      std::string line;
      const Step step = traverse(cursor_.line().text, line, Step::Nothing);
      if (step == Step::Rof) break;
      if (step == Step::Command) emit(line, cursor_.line().source);
    }
  }
  for (auto it = refs_.rbegin(); it != refs_.rend(); ++it) {
    if (it->kind == RefKind::Counter) {
      refs_.erase(std::next(it).base());
      break;
    }
  }
  return Step::For;
}

Assembler::Step Assembler::equate(std::string_view expr) {
  if (pendingLabels_.empty()) {
    warning("EQU without a label is ignored", cursor_.line().source);
    return Step::Value;
  }
  Ref& ref = addRef(RefKind::Text);
  ref.names = std::move(pendingLabels_);
  pendingLabels_.clear();
  ref.text.push_back({std::string(expr), cursor_.line().source});
  // Following lines that begin with EQU continue the text.
  while (cursor_.hasNext()) {
    const Line& next = (*cursor_.list)[cursor_.index + 1];
    const Token first = nextToken(next.text, 0);
    if (first.kind == TokenKind::Name && upperCase(first.text) == "EQU") {
      ++cursor_.index;
      ref.text.push_back({next.text.substr(first.end), next.source});
    } else if (first.kind == TokenKind::Comment) {
      ++cursor_.index;
    } else {
      break;
    }
  }
  return Step::Value;
}

Assembler::Step Assembler::substitute(std::string_view rest, std::string& dest, Step context, Ref& ref) {
  ref.visiting = true;
  const Cursor saved = cursor_;
  cursor_ = {&ref.text, 0};
  Step step = traverse(ref.text[0].text, dest, context);
  while (cursor_.hasNext() && more_) {
    if (skipDepth_ == 0 && step == Step::Command) emit(dest, cursor_.line().source);
    ++cursor_.index;
    dest.clear();
    step = traverse(cursor_.line().text, dest, Step::Nothing);
  }
  cursor_ = saved;
  if (!rest.empty() && isBlank(rest.front())) dest += ' ';
  ref.visiting = false;
  return traverse(rest, dest, step);
}

// ---------------------------------------------------------------------------------------
// pass 2

void Assembler::encode(Warrior& warrior) {
  const unsigned count = instruction_;
  if (count > kMaxInstructions) {
    error("more than " + std::to_string(kMaxInstructions) + " instructions", std::nullopt);
    return;
  }
  if (count == 0) {
    if (!expanded_.empty()) error("no instructions", expanded_.front().source);
    else if (errors_.size() < kMaxErrors) errors_.push_back(fileName_ + ":1: error: no instructions");
    return;
  }
  instruction_ = 0;
  std::optional<std::size_t> firstExtra;
  for (const Line& line : expanded_) {
    cursor_ = {&expanded_, static_cast<std::size_t>(&line - expanded_.data())};
    Parsed p = parse(line.text);
    if (!errors_.empty()) continue;
    if (p.aExpr.empty()) p.aExpr = "0";
    if (p.bExpr.empty()) p.bExpr = "0";
    bool ok = true;
    if (p.opcode >= kInstructionOps) {
      const long v = evaluateField(p.bExpr, ok);
      if (!ok) continue;
      if (settings_.strict88 && p.opcode != kEnd) error("ORG and PIN are not '88 Redcode", line.source);
      const auto norm = static_cast<std::uint32_t>(((v % static_cast<long>(settings_.coreSize)) + settings_.coreSize) %
                                                   settings_.coreSize);
      if (p.opcode == kOrg) {
        startOffset_ = norm;
      } else if (p.opcode == kPin) {
        warrior.pin = v;
      } else if (v != 0) {
        if (startOffset_ && *startOffset_ != 0) warning("END's start ignored: ORG gave one", line.source);
        else startOffset_ = norm;
      }
      continue;
    }
    const long a = evaluateField(p.aExpr, ok);
    if (!ok) continue;
    const long b = evaluateField(p.bExpr, ok);
    if (!ok) continue;
    const long size = static_cast<long>(settings_.coreSize);
    Instruction ins;
    ins.op = static_cast<Opcode>(p.opcode);
    ins.mod = *p.mod;
    ins.aMode = p.aMode;
    ins.bMode = p.bMode;
    ins.a = static_cast<std::uint32_t>(((a % size) + size) % size);
    ins.b = static_cast<std::uint32_t>(((b % size) + size) % size);
    warrior.code.push_back(ins);
    if (instruction_ == settings_.maxLength) firstExtra = line.source;
    ++instruction_;
  }
  if (count > settings_.maxLength) {
    error("the warrior has " + std::to_string(count) + " instructions, more than MAXLENGTH " +
              std::to_string(settings_.maxLength),
          firstExtra);
    return;
  }
  warrior.start = startOffset_.value_or(0);
  if (warrior.start >= warrior.code.size())
    warning("the start lies outside the warrior", std::nullopt);
}

long Assembler::evaluateField(const std::string& expr, bool& ok) {
  const EvalResult r = eval_.evaluate(expr);
  const std::size_t source = cursor_.line().source;
  if (r.status == EvalStatus::DivideByZero) {
    error("division by zero", source);
    ok = false;
  } else if (r.status == EvalStatus::BadExpression) {
    error("bad expression '" + expr + "'", source);
    ok = false;
  } else if (r.status == EvalStatus::Overflow) {
    warning("arithmetic overflow", source);
  }
  return r.value;
}

Assembler::Parsed Assembler::parse(const std::string& text) {
  Parsed p;
  const std::size_t before = errors_.size();
  automatonDepth_ = 0;
  automaton(text, State::Opcode, p);
  if (p.opcode >= kInstructionOps) return p;
  const std::size_t source = cursor_.line().source;
  if (!p.hasExpression) {
    if (errors_.size() == before) error("incomplete instruction", source);
    return p;
  }
  if (p.bExpr.empty()) {
    const auto op = static_cast<Opcode>(p.opcode);
    if (op == Opcode::Dat) {
      p.bMode = p.aMode;
      p.bExpr = p.aExpr;
      p.aMode = Mode::Immediate;
      p.aExpr = "0";
    } else if (op == Opcode::Spl || op == Opcode::Jmp || op == Opcode::Nop) {
      p.bMode = Mode::Direct;
      p.bExpr = "0";
    } else {
      error(std::string(kOpcodeNames[static_cast<std::size_t>(p.opcode)]) + " needs two operands", source);
    }
  }
  applyDefaults(p);
  return p;
}

// The ICWS'94 default modifiers.
void Assembler::applyDefaults(Parsed& p) {
  const auto op = static_cast<Opcode>(p.opcode);
  if (settings_.strict88) {
    const std::size_t source = cursor_.line().source;
    const bool extended = op == Opcode::Mul || op == Opcode::Div || op == Opcode::Mod || op == Opcode::Seq ||
                          op == Opcode::Sne || op == Opcode::Nop || op == Opcode::Ldp || op == Opcode::Stp;
    if (extended) error("not '88 Redcode", source);
    if (p.mod) error("modifiers are not '88 Redcode", source);
    if (p.aMode == Mode::BPostinc || p.bMode == Mode::BPostinc) error("'>' is not '88 Redcode", source);
  }
  if (p.mod) return;
  const bool aImm = p.aMode == Mode::Immediate;
  const bool bImm = p.bMode == Mode::Immediate;
  switch (op) {
    case Opcode::Dat:
    case Opcode::Nop: p.mod = Modifier::F; break;
    case Opcode::Mov:
    case Opcode::Cmp:
    case Opcode::Seq:
    case Opcode::Sne: p.mod = aImm ? Modifier::AB : bImm ? Modifier::B : Modifier::I; break;
    case Opcode::Add:
    case Opcode::Sub:
    case Opcode::Mul:
    case Opcode::Div:
    case Opcode::Mod: p.mod = aImm ? Modifier::AB : bImm ? Modifier::B : Modifier::F; break;
    case Opcode::Ldp:
    case Opcode::Stp:
    case Opcode::Slt: p.mod = aImm ? Modifier::AB : Modifier::B; break;
    default: p.mod = Modifier::B; break;
  }
}

void Assembler::appendExpr(Parsed& out, State state, const std::string& piece) {
  std::string& target = state == State::AExpression ? out.aExpr : out.bExpr;
  if (target.size() + piece.size() > kMaxTextLength) {
    error("expression too long", cursor_.line().source);
    return;
  }
  target += piece;
  out.hasExpression = true;
}

// pMARS's line parser, a small automaton over the expanded text. A name standing for EQU
// text is parsed in place, and parsing resumes in whatever state that text left it.
void Assembler::automaton(std::string_view text, State state, Parsed& out) {
  if (++automatonDepth_ > kMaxAutomatonDepth) {
    error("expression nested too deeply", cursor_.line().source);
    return;
  }
  std::size_t pos = 0;
  const std::size_t source = cursor_.line().source;
  for (;;) {
    lastState_ = state;
    if (state != State::AExpression && state != State::BExpression) out.hasExpression = false;
    const Token token = nextToken(text, pos);
    if (token.kind == TokenKind::None) return;
    switch (state) {
      case State::Opcode: {
        if (token.kind != TokenKind::Name) {
          error("opcode expected", source);
          return;
        }
        out.opcode = opcodeIndex(upperCase(token.text));
        opcode_ = out.opcode;
        if (out.opcode >= kNotOpcode) {
          error("opcode expected", source);
          return;
        }
        state = out.opcode < kInstructionOps ? State::ModOrOperand : State::BExpression;
        pos = token.end;
        continue;
      }
      case State::ModOrOperand:
      case State::AOperand:
      case State::BOperand: {
        if (token.kind == TokenKind::Dot && state == State::ModOrOperand) {
          state = State::Modifier;
          pos = token.end;
          continue;
        }
        const State expr = state == State::BOperand ? State::BExpression : State::AExpression;
        if (token.kind == TokenKind::Mode) {
          const Mode m = modeFrom(token.text[0]);
          if (settings_.strict88 && isAFieldMode(m)) error("'" + token.text + "' is not '88 Redcode", source);
          (state == State::BOperand ? out.bMode : out.aMode) = m;
          state = expr;
          pos = token.end;
          continue;
        }
        if (token.kind == TokenKind::Number || token.kind == TokenKind::Operator) {
          state = expr;  // the same token starts the expression
          continue;
        }
        if (token.kind == TokenKind::Name) {
          automatonName(text.substr(token.end), token, state, out);
          return;
        }
        error(state == State::BOperand ? "B operand expected" : "unexpected '" + token.text + "'", source);
        return;
      }
      case State::Modifier: {
        if (token.kind == TokenKind::Name) {
          if (const auto m = modifierFrom(upperCase(token.text))) {
            out.mod = m;
            state = State::AOperand;
            pos = token.end;
            continue;
          }
        }
        error("modifier expected", source);
        return;
      }
      case State::AExpression:
      case State::BExpression: {
        if (token.kind == TokenKind::Separator && state == State::AExpression) {
          state = State::BOperand;
          pos = token.end;
          continue;
        }
        if (token.kind == TokenKind::Mode) {
          const char c = token.text[0];
          if (c != '>' && c != '<' && c != '*') {
            error("'" + token.text + "' out of place", source);
            return;
          }
          appendExpr(out, state, token.text);
          pos = token.end;
          continue;
        }
        if (token.kind == TokenKind::Number) {
          appendExpr(out, state, token.text + " ");
          pos = token.end;
          continue;
        }
        if (token.kind == TokenKind::Operator) {
          appendExpr(out, state, token.text);
          pos = token.end;
          continue;
        }
        if (token.kind == TokenKind::Name) {
          automatonName(text.substr(token.end), token, state, out);
          return;
        }
        error("'" + token.text + "' out of place", source);
        return;
      }
    }
  }
}

void Assembler::automatonName(std::string_view rest, const Token& token, State state, Parsed& out) {
  const std::size_t source = cursor_.line().source;
  Ref* ref = lookup(token.text);
  if (ref == nullptr) {
    if (token.text.size() != 1) {
      error("undefined label '" + token.text + "'", source);
      return;
    }
    // a register
    const State expr = state == State::BOperand || state == State::BExpression ? State::BExpression
                                                                              : State::AExpression;
    appendExpr(out, expr, token.text);
    automaton(rest, expr, out);
    return;
  }
  if (ref->visiting) {
    error("'" + token.text + "' refers to itself", source);
    return;
  }
  ref->visiting = true;
  if (ref->kind == RefKind::Text) {
    automaton(ref->text.front().text, state, out);
  } else {
    const bool absolute = state == State::BExpression && opcode_ >= kInstructionOps;
    const long v = absolute ? static_cast<long>(ref->value)
                            : static_cast<long>(ref->value) - static_cast<long>(instruction_);
    automaton(std::to_string(v), state, out);
  }
  ref->visiting = false;
  automaton(rest, state == State::BExpression ? State::BExpression : lastState_, out);
}

// ---------------------------------------------------------------------------------------

Warrior assemble(std::string_view source, const std::string& fileName, const Settings& settings) {
  Assembler assembler(settings, fileName);
  return assembler.run(source);
}

Warrior assembleFile(const std::string& fileName, const Settings& settings) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw AssemblyError(fileName + ": error: cannot open the file\n");
  std::ostringstream text;
  text << in.rdbuf();
  return assemble(text.str(), fileName, settings);
}

}  // namespace quorvane::mars
