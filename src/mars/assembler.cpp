/*
 * Assembles Redcode text into a Warrior in two passes. The text is first joined into logical
 * lines, which pass 1 expands: it repeats FOR blocks, substitutes EQU text and numbers the
 * instructions, so that labels get their positions. Pass 2 runs a small state machine over the
 * expanded lines and evaluates the operands, so a label defined below its use is resolved there.
 * Both passes share the name table refs_, the counter instruction_, and cursor_, which tells
 * diagnostics where they belong. Errors are collected on the way and thrown together at the end,
 * while warnings travel with the warrior.
 */
#include "assembler.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "lexer.h"
#include "names.h"

namespace quorvane::mars {

namespace {

constexpr std::array<std::pair<std::string_view, PseudoOp>, 3> kPseudoOps = {{
    {"ORG", PseudoOp::Org},
    {"END", PseudoOp::End},
    {"PIN", PseudoOp::Pin},
}};

// pMARS hard limits: the largest warrior it loads, and how many labels may share a line.
constexpr unsigned kMaxInstructions = 1000;
constexpr std::size_t kMaxLabelGroup = 7;
constexpr std::size_t kMaxErrors = 9;
// Bounds on the work hostile input can cause; far beyond any real warrior.
constexpr std::size_t kMaxExpandedLines = 4 * kMaxInstructions;
constexpr std::uint64_t kWorkBudget = 2'000'000;
constexpr std::size_t kMaxTextLength = 1 << 16;
constexpr int kMaxAutomatonDepth = 500;
constexpr int kMaxForDepth = 100;

// The comparison with kPseudoOps is exact, so the caller must pass the name already in upper case.
// An empty result means the name is free to be a label.
std::optional<Operation> operationNamed(std::string_view upper) {
  if (const auto op = opcodeNamed(upper)) return *op;
  for (const auto& [name, pseudo] : kPseudoOps)
    if (name == upper) return pseudo;
  return std::nullopt;
}

bool isPseudo(const Operation& operation) { return std::holds_alternative<PseudoOp>(operation); }

bool isAFieldMode(Mode m) { return m == Mode::AIndirect || m == Mode::APredec || m == Mode::APostinc; }

// The width is a minimum, not a limit: 7 gives "07" and 100 gives "100".
std::string twoDigits(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u", v);
  return buf;
}

// False at the end of the text, so a name that ends a line gets no trailing blank in the copied
// output.
bool nextIsBlank(std::string_view text, std::size_t pos) { return pos < text.size() && isBlank(text[pos]); }

}  // namespace

Assembler::Assembler(const Settings& settings, std::string fileName)
    : settings_(settings), fileName_(std::move(fileName)) {}

// sources_ and sourceLines_ run in parallel, and `source` indexes both. Without an index the
// message names only the file.
std::string Assembler::where(std::optional<std::size_t> source) const {
  if (!source) return fileName_;
  return fileName_ + ":" + std::to_string(sourceLines_[*source]);
}

// Errors past the cap are dropped, but errors_ is then already non-empty, which is what makes
// run() throw. Recording an error does not stop anything by itself; the caller must return or
// skip.
void Assembler::error(const std::string& message, std::optional<std::size_t> source) {
  if (errors_.size() >= kMaxErrors) return;
  std::string text = where(source) + ": error: " + message;
  if (source) text += "\n    " + sources_[*source];
  errors_.push_back(std::move(text));
}

void Assembler::warning(const std::string& message, std::optional<std::size_t> source) {
  warrior_.warnings.push_back(where(source) + ": warning: " + message);
}

// The test is for equality so that the message appears once, although the budget goes on counting.
// The loops that do the work compare with >= and so stay stopped.
void Assembler::spend() {
  if (++budget_ == kWorkBudget) error("the source expands beyond any warrior's size", std::nullopt);
}

// An Assembler serves one run: only warrior_ is reset here, while refs_, sources_, errors_ and
// budget_ carry on from whatever they held. The finished warrior is moved out.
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
  // Entry 0 is a placeholder that the predefined constants point to as their source. Real lines
  // therefore start at index 1.
  sources_.push_back("");
  sourceLines_.push_back(0);
  // The settings become ordinary EQU text, so one expansion path serves them and the warrior's own
  // names. They must be in place before expand(), because a FOR count or an assertion may use
  // them.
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
  // Both passes have run by now, so one exception can report several mistakes, one message after
  // another.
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
      // Checked before appending, so a logical line never grows past the limit. Reading stops
      // here, and the recorded error makes run() throw after the passes have worked on the lines
      // read so far.
      if (logical.size() + piece.size() > kMaxTextLength) {
        error("line too long", std::nullopt);
        return;
      }
      logical += piece;
    }
    // Every logical line is recorded, blank ones and comments too, while lines_ receives only what
    // pass 1 needs. The index kept in each Line therefore stays valid even when lines_ is cleared
    // below.
    sources_.push_back(logical);
    sourceLines_.push_back(firstLine);
    const std::size_t index = sources_.size() - 1;
    const Token first = nextToken(logical, 0);
    if (first.kind == TokenKind::None) continue;
    if (first.kind == TokenKind::Comment) {
      const Token word = nextToken(logical, first.end);
      // The word has seven letters, so the test on its end holds only when it follows the
      // semicolon directly; with a blank between them the line is an ordinary comment.
      if (word.kind == TokenKind::Name && upperCase(word.text) == "REDCODE" && word.end == first.end + 7) {
        // Text before the first ;redcode is not part of the warrior; a second one ends it.
        if (++redcodeSeen == 1) lines_.clear();
        else stop = true;
        continue;
      }
      directive(logical, first.end, index);
      continue;
    }
    std::string code = logical.substr(0, logical.find(';'));
    lines_.push_back({std::move(code), index});
  }
}

// Handles a comment line whose first word is a known key, in any letter case; other comments
// vanish here. An empty name or author is replaced by a default text.
void Assembler::directive(const std::string& text, std::size_t afterSemicolon, std::size_t sourceIndex) {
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
    // The leading semicolon is kept, because that is how scanToken recognises the line as a
    // comment and hands it to checkAssert. A second semicolon ends the expression.
    lines_.push_back({std::move(kept), sourceIndex});
  }
}

// Searches from the newest entry back, so the counter of an inner FOR hides an older name of the
// same spelling. Names are compared with their letter case.
Assembler::Ref* Assembler::lookup(std::string_view name) {
  for (auto it = refs_.rbegin(); it != refs_.rend(); ++it)
    for (const auto& n : it->names)
      if (n == name) return &*it;
  return nullptr;
}

// Callers hold pointers and references to entries while further ones are added, as blockFor does
// with its counter. The container behind refs_ must therefore keep the addresses of its elements
// stable as it grows.
Assembler::Ref& Assembler::addRef(RefKind kind) {
  refs_.emplace_back();
  refs_.back().kind = kind;
  return refs_.back();
}

void Assembler::emit(const std::string& text, std::size_t source) {
  if (expanded_.size() >= kMaxExpandedLines) {
    // Only the first line over the limit reports. The blank line pushed next lifts the size above
    // the limit, so later calls skip the message, and clearing more_ ends pass 1.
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
    // Lines that held only labels, an EQU or a FOR end with another step and leave nothing in the
    // output.
    if (step == Step::Command) emit(dest, cursor_.line().source);
    else if (step == Step::Rof) error("ROF without FOR", cursor_.line().source);
  }
}

// An error counts as a line start too, so text that follows a failed substitution is read as if
// the line began anew.
bool Assembler::atLineStart(Step context) {
  return context == Step::Nothing || context == Step::Label || context == Step::Error;
}

Assembler::Frame Assembler::scan(std::string_view text, Step context) {
  Frame frame;
  frame.text = text;
  frame.context = context;
  return frame;
}

// A line of pass 1, token by token; `context` says what the line has shown so far (nothing,
// labels, or an instruction whose operands are being copied).
Assembler::Step Assembler::traverse(std::string_view text, std::string& dest, Step context) {
  const std::size_t source = cursor_.line().source;
  // Nested EQU texts live on this stack instead of in recursive calls. For "add #step, ptr" with
  // step equal to 4, an operation frame lies under the scan of the operands, a substitution frame
  // joins it for step, and the result is "ADD #4,ptr" if ptr is not known yet.
  Traversal t;
  t.push_back(scan(text, context));
  bool tooLong = false;
  for (;;) {
    std::optional<Step> done;
    // Each turn costs one unit, so EQU texts that double at every level run into the budget
    // instead of running on for ages.
    spend();
    if (budget_ >= kWorkBudget) {
      done = Step::Error;
    } else if (dest.size() > kMaxTextLength) {
      if (!tooLong) error("the line's EQU text expands past " + std::to_string(kMaxTextLength) + " characters", source);
      tooLong = true;
      done = Step::Error;
    } else {
      done = scanToken(t, dest);
    }
    // A finished frame is popped and its step handed to the frame below, which either ends as well
    // or gives the loop more to scan. The last frame's step is the result for the whole line.
    while (done) {
      t.pop_back();
      if (t.empty()) return *done;
      done = finishFrame(t, dest, *done);
    }
  }
}

std::optional<Assembler::Step> Assembler::scanToken(Traversal& t, std::string& dest) {
  Frame& f = t.back();
  const Token token = nextToken(f.text, 0);
  switch (token.kind) {
    case TokenKind::None:
      return f.context;
    case TokenKind::Comment:
      // Only a comment that opens its line can be an assertion, and one inside a skipped FOR block
      // is not checked.
      if (f.context == Step::Nothing && skipDepth_ == 0) checkAssert(f.text, token.end, dest);
      return f.context;
    case TokenKind::Name:
      return traverseName(t, token, dest);
    default:
      // In a skipped block only names matter, since only FOR and ROF change the nesting; any other
      // token ends the line.
      if (skipDepth_ > 0) return Step::Nothing;
      if (atLineStart(f.context)) {
        error("unexpected '" + token.text + "' (not an opcode or label)", cursor_.line().source);
        return Step::Error;
      }
      dest += token.text;
      f.text = f.text.substr(token.end);
      return std::nullopt;
  }
}

// The frame on top has been handed what the frame above it ended with.
std::optional<Assembler::Step> Assembler::finishFrame(Traversal& t, std::string& dest, Step inner) {
  Frame& f = t.back();
  if (f.kind == Frame::Kind::Operation) {
    // A failed instruction is neither numbered nor emitted, and its labels stay pending for the
    // next one.
    if (inner == Step::Error) return Step::Error;
    // Labels are bound before the count goes up, so they get the number of their own instruction:
    // 0 for the first. ORG, END and PIN do not count, so a label on one of them names the
    // instruction that follows.
    bindLabels();
    if (!f.pseudo) ++instruction_;
    else if (f.end) more_ = false;
    return Step::Command;
  }
  // A substitution: the next line of the EQU text, or, after its last, what follows the name.
  if (cursor_.hasNext() && more_) {
    // An EQU of several lines acts as a macro: each line but the last is emitted here if it made
    // an instruction. The last one stays in dest, because the text after the name still belongs to
    // it.
    if (skipDepth_ == 0 && inner == Step::Command) emit(dest, cursor_.line().source);
    ++cursor_.index;
    dest.clear();
    const std::string_view line = cursor_.line().text;
    t.push_back(scan(line, Step::Nothing));
    return std::nullopt;
  }
  // Reading returns to the line that used the name. Until here cursor_ pointed into the EQU's own
  // lines.
  cursor_ = f.saved;
  if (!f.text.empty() && isBlank(f.text.front())) dest += ' ';
  f.ref->visiting = false;
  // The rest of the line goes on in the state the text left. If the text held an opcode, that
  // state is Command, and what follows is copied as more of its operands.
  f = scan(f.text, inner);
  return std::nullopt;
}

// A name is a block word, CURLINE, EQU, an opcode, or a label or a reference to one.
std::optional<Assembler::Step> Assembler::traverseName(Traversal& t, const Token& token, std::string& dest) {
  Frame& f = t.back();
  const std::string upper = upperCase(token.text);
  const std::string_view rest = f.text.substr(token.end);
  if (upper == "FOR" || upper == "ROF") return traverseBlockWord(upper, rest, dest, f.context);
  // Unlike the opcodes and block words, CURLINE is recognised in upper case only.
  if (token.text == "CURLINE") return traverseCurline(t, token, dest);
  if (upper == "EQU") {
    if (skipDepth_ > 0) return Step::Nothing;
    if (atLineStart(f.context)) return equate(rest);
    error("EQU out of place", cursor_.line().source);
    return Step::Error;
  }
  if (const std::optional<Operation> operation = operationNamed(upper))
    return traverseOperation(t, token, upper, *operation, dest);
  // Other names are stepped over rather than ending the line, so that the FOR in "i FOR 3" is
  // still seen and counted.
  if (skipDepth_ > 0) {
    f = scan(rest, Step::Nothing);
    return std::nullopt;
  }
  return traverseSymbol(t, token, dest);
}

// Inside a FOR block being skipped, FOR and ROF only count the nesting.
Assembler::Step Assembler::traverseBlockWord(const std::string& upper, std::string_view rest, std::string& dest,
                                             Step context) {
  const bool opens = upper == "FOR";
  if (skipDepth_ > 0) {
    // With the depth at 1, an inner FOR raises it to 2, its ROF brings it back to 1, and the next
    // ROF ends the skipping at 0. The Error step returned here carries no message; it keeps a
    // skipped ROF from closing an enclosing loop.
    skipDepth_ += opens ? 1 : -1;
    return Step::Error;
  }
  if (!atLineStart(context)) {
    error(upper + " out of place", cursor_.line().source);
    return Step::Error;
  }
  return opens ? blockFor(rest, dest) : Step::Rof;
}

std::optional<Assembler::Step> Assembler::traverseCurline(Traversal& t, const Token& token, std::string& dest) {
  Frame& f = t.back();
  if (skipDepth_ > 0) return Step::Nothing;
  if (atLineStart(f.context)) {
    error("CURLINE stands only in an operand", cursor_.line().source);
    return Step::Error;
  }
  // instruction_ goes up only after the operands are done, so this is the number of the
  // instruction being read, counted from the start of the warrior.
  dest += std::to_string(instruction_);
  if (nextIsBlank(f.text, token.end)) dest += ' ';
  f.text = f.text.substr(token.end);
  return std::nullopt;
}

std::optional<Assembler::Step> Assembler::traverseOperation(Traversal& t, const Token& token, const std::string& upper,
                                                            Operation operation, std::string& dest) {
  Frame& f = t.back();
  if (skipDepth_ > 0) return Step::Nothing;
  if (!atLineStart(f.context)) {
    error("opcode " + token.text + " out of place", cursor_.line().source);
    return Step::Error;
  }
  // The opcode and whatever sticks to it (a modifier, say) are copied as they stand.
  const std::string_view text = f.text;
  // Copying runs to the next blank, so "mov.i" becomes "MOV.i": only the opcode itself is put in
  // upper case.
  std::size_t pos = token.end;
  std::string word = upper;
  while (pos < text.size() && !isBlank(text[pos])) word += text[pos++];
  if (pos < text.size()) word += ' ';
  dest += word;
  const bool pseudo = isPseudo(operation);
  // The frame that met the opcode now waits for its operands, which a new frame above it scans.
  // finishFrame completes the instruction when that one ends.
  f = Frame{};
  f.kind = Frame::Kind::Operation;
  f.pseudo = pseudo;
  f.end = pseudo && std::get<PseudoOp>(operation) == PseudoOp::End;
  // The context decides how known labels are written: as positions from the start for ORG, END and
  // PIN, as distances for instructions.
  t.push_back(scan(text.substr(pos), pseudo ? Step::Pseudo : Step::Value));
  return std::nullopt;
}

// All pending labels share one entry, since they name the same instruction.
void Assembler::bindLabels() {
  if (pendingLabels_.empty()) return;
  Ref& ref = addRef(RefKind::Label);
  ref.names = std::move(pendingLabels_);
  ref.value = static_cast<std::uint16_t>(instruction_);
  pendingLabels_.clear();
}

// name&counter pastes a FOR counter's value, two digits wide, onto the name. `pos` moves past
// every &part, those after one that is not a counter included.
std::string Assembler::pasteCounters(std::string_view text, std::string name, std::size_t& pos) {
  bool pasting = true;
  while (pos + 1 < text.size() && text[pos] == '&' && std::isalpha(static_cast<unsigned char>(text[pos + 1]))) {
    const Token part = nextToken(text, pos + 1);
    pos = part.end;
    if (!pasting) break;
    const Ref* counter = lookup(part.text);
    if (counter != nullptr && counter->kind == RefKind::Counter) {
      // With counter i at 7, lab&i becomes lab07; at 12 it becomes lab12. This gives each round of
      // a FOR its own label.
      name += twoDigits(counter->value);
    } else {
      error("'" + part.text + "' is not a FOR counter", cursor_.line().source);
      pasting = false;
    }
  }
  return name;
}

// At the start of a line a new name is a label; in an operand it is left for pass 2.
std::optional<Assembler::Step> Assembler::traverseSymbol(Traversal& t, const Token& token, std::string& dest) {
  Frame& f = t.back();
  std::size_t pos = token.end;
  const std::string name = pasteCounters(f.text, token.text, pos);
  // Labels still pending are not in refs_ yet, so in "loop jmp loop" the operand is not found here
  // and keeps its name until pass 2.
  if (Ref* ref = lookup(name)) return traverseReference(t, pos, name, *ref, dest);
  if (atLineStart(f.context)) {
    // Labels on lines of their own wait here too, so the limit covers the whole group in front of
    // an instruction, EQU or FOR.
    if (pendingLabels_.size() < kMaxLabelGroup) pendingLabels_.push_back(name);
    else error("too many labels on one line", cursor_.line().source);
    if (pos < f.text.size() && f.text[pos] == ':') ++pos;
    f = scan(f.text.substr(pos), Step::Label);
    return std::nullopt;
  }
  dest += name;
  if (nextIsBlank(f.text, pos)) dest += ' ';
  f.text = f.text.substr(pos);
  return std::nullopt;
}

// EQU text is expanded in place; a label or a counter already known becomes its value.
std::optional<Assembler::Step> Assembler::traverseReference(Traversal& t, std::size_t pos, const std::string& name,
                                                            Ref& ref, std::string& dest) {
  Frame& f = t.back();
  const std::size_t source = cursor_.line().source;
  const std::string_view after = f.text.substr(pos);
  if (ref.kind == RefKind::Text) {
    // The flag stays set while the text is being expanded, so an EQU that leads back to itself,
    // directly or through others, is caught instead of growing without end.
    if (ref.visiting) {
      error("'" + name + "' refers to itself", source);
      return Step::Error;
    }
    ref.visiting = true;
    const Step context = f.context;
    f = Frame{};
    f.kind = Frame::Kind::Substitution;
    f.text = after;
    f.ref = &ref;
    // Saved because expanding moves cursor_ through the lines of the EQU text, and diagnostics
    // must point to the calling line again afterwards.
    f.saved = cursor_;
    cursor_ = {&ref.text, 0};
    t.push_back(scan(ref.text[0].text, context));
    return std::nullopt;
  }
  if (atLineStart(f.context)) {
    warning("'" + name + "' is defined twice; the line is dropped", source);
    return Step::Error;
  }
  std::string value;
  // Counters keep their two digits, a pseudo-operation gets the label's position, and an
  // instruction gets the distance: label 2 used by instruction 5 becomes -3. The casts to int let
  // that distance go below zero.
  if (ref.kind == RefKind::Counter) value = twoDigits(ref.value);
  else if (f.context == Step::Pseudo) value = std::to_string(ref.value);
  else value = std::to_string(static_cast<int>(ref.value) - static_cast<int>(instruction_));
  if (nextIsBlank(f.text, pos)) value += ' ';
  dest += value;
  f.text = after;
  return std::nullopt;
}

void Assembler::checkAssert(std::string_view text, std::size_t pos, std::string& dest) {
  const Token word = nextToken(text, pos);
  if (word.kind != TokenKind::Name || upperCase(word.text) != "ASSERT") return;
  // The Value context makes EQU names expand as they would in an operand. dest is only scratch
  // space here, for the caller's step stays Nothing and the line is not emitted.
  traverse(text.substr(word.end), dest, Step::Value);
  const EvalResult r = eval_.evaluate(dest);
  if (r.failed()) {
    warning("';assert' expression cannot be evaluated", cursor_.line().source);
    return;
  }
  // Set only when the expression could be evaluated, so an unreadable assertion also brings the
  // warning about a missing one. Any value but 0 passes.
  sawAssert_ = true;
  if (r.value == 0) error("assertion failed", cursor_.line().source);
}

Assembler::Step Assembler::blockFor(std::string_view expr, std::string& dest) {
  std::vector<std::string> counterName;
  // The label nearest to FOR names the counter, and earlier ones name the next instruction: in "a
  // i FOR 3", i counts and a is an ordinary label. A FOR without a label still repeats, with a
  // counter that has no name.
  if (!pendingLabels_.empty()) {
    counterName.push_back(pendingLabels_.back());
    pendingLabels_.pop_back();
    bindLabels();
  }
  dest.clear();
  traverse(expr, dest, Step::Value);
  const std::size_t source = cursor_.line().source;
  const EvalResult r = eval_.evaluate(dest);
  if (r.failed()) {
    error(r.status == EvalStatus::DivideByZero ? "division by zero" : "bad FOR count", source);
    return Step::For;
  }
  // Nothing is skipped here. Raising the depth makes the traversal ignore the lines that follow
  // until the matching ROF lowers it again.
  if (r.value <= 0) {
    ++skipDepth_;
    return Step::For;
  }
  // Each block repeated inside another is a call deeper; real warriors nest two or three.
  if (forDepth_ == kMaxForDepth) {
    error("FOR blocks nested more than " + std::to_string(kMaxForDepth) + " deep", source);
    more_ = false;
    return Step::For;
  }
  ++forDepth_;
  Ref& counter = addRef(RefKind::Counter);
  counter.names = std::move(counterName);
  counter.visiting = true;
  Ref* counterPtr = &counter;
  // pMARS counts in 16 bits; the count wraps the same way.
  const auto count = static_cast<std::uint16_t>(r.value);
  // Each round returns to the FOR line and reads the body afresh. A plain label in the body is
  // already known in the second round, so its line would be dropped; pasting the counter into the
  // name avoids that.
  const Cursor start = cursor_;
  // The test against 0 ends the loop when the counter wraps round, as a 16-bit one does after
  // 65535; with that count, value <= count alone would never fail.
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
      // An inner FOR comes back into blockFor from here and leaves cursor_ on its own ROF, so this
      // loop goes on with the line after it.
      const Step step = traverse(cursor_.line().text, line, Step::Nothing);
      if (step == Step::Rof) break;
      if (step == Step::Command) emit(line, cursor_.line().source);
    }
  }
  // Labels and EQUs defined in the body lie behind the counter and must outlive it, so the entry
  // is searched for and not simply taken from the end. Inner loops have removed theirs already,
  // which makes the newest counter this one.
  for (auto it = refs_.rbegin(); it != refs_.rend(); ++it) {
    if (it->kind == RefKind::Counter) {
      refs_.erase(std::next(it).base());
      break;
    }
  }
  --forDepth_;
  return Step::For;
}

// All pending labels become names for the same text.
Assembler::Step Assembler::equate(std::string_view expr) {
  if (pendingLabels_.empty()) {
    warning("EQU without a label is ignored", cursor_.line().source);
    return Step::Value;
  }
  Ref& ref = addRef(RefKind::Text);
  ref.names = std::move(pendingLabels_);
  pendingLabels_.clear();
  // The text is stored unexpanded. Names in it are resolved at each use, so a label inside it
  // gives a distance from the instruction that uses it.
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

// ---------------------------------------------------------------------------------------
// pass 2

void Assembler::encode(Warrior& warrior) {
  const unsigned count = instruction_;
  if (count > kMaxInstructions) {
    error("more than " + std::to_string(kMaxInstructions) + " instructions", std::nullopt);
    return;
  }
  // pMARS only warns here and fights the empty warrior, which dies on its first move.
  if (count == 0) {
    warning("no instructions", std::nullopt);
    return;
  }
  // Counting starts over so that each line gets the same number as in pass 1, on which the label
  // distances depend.
  instruction_ = 0;
  std::optional<std::size_t> firstExtra;
  for (const Line& line : expanded_) {
    cursor_ = {&expanded_, static_cast<std::size_t>(&line - expanded_.data())};
    Parsed p = parse(line.text);
    // Once there is an error no warrior will come out, so the remaining lines are parsed only to
    // find more mistakes. Past this point the parse has succeeded and p.mod is set for every real
    // instruction.
    if (!errors_.empty()) continue;
    // This lets a pseudo-operation without an operand, such as a bare END, read as 0.
    if (p.aExpr.empty()) p.aExpr = "0";
    if (p.bExpr.empty()) p.bExpr = "0";
    bool ok = true;
    if (const auto* pseudo = std::get_if<PseudoOp>(&p.operation)) {
      // The automaton goes straight from a pseudo-operation to the B expression, so its one
      // operand is found there.
      const long v = evaluateField(p.bExpr, ok);
      if (!ok) continue;
      if (settings_.strict88 && *pseudo != PseudoOp::End) error("ORG and PIN are not '88 Redcode", line.source);
      // The remainder of a negative number is negative in C++, so the core size is added and the
      // remainder taken again: with a core of 8000, -1 gives 7999 and 5 stays 5.
      const auto norm = static_cast<std::uint32_t>(((v % static_cast<long>(settings_.coreSize)) + settings_.coreSize) %
                                                   settings_.coreSize);
      if (*pseudo == PseudoOp::Org) {
        startOffset_ = norm;
      } else if (*pseudo == PseudoOp::Pin) {
        // The value is passed on as evaluated, not reduced to the core size.
        warrior.pin = v;
      } else if (v != 0) {
        // END only fills in a start that is missing or 0. A non-zero ORG keeps its place, and an
        // END of 0 is treated as giving no start at all.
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
    ins.op = std::get<Opcode>(p.operation);
    ins.mod = *p.mod;
    ins.aMode = p.aMode;
    ins.bMode = p.bMode;
    ins.a = static_cast<std::uint32_t>(((a % size) + size) % size);
    ins.b = static_cast<std::uint32_t>(((b % size) + size) % size);
    warrior.code.push_back(ins);
    // Instructions count from 0, so with a limit of 100 the one numbered 100 is the first too
    // many, and the error quotes its line.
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

// ok is only ever cleared, so the caller must set it to true first. An overflow merely warns, and
// its value is still used.
long Assembler::evaluateField(const std::string& expr, bool& ok) {
  const EvalResult r = eval_.evaluate(expr);
  const std::size_t source = cursor_.line().source;
  if (r.status == EvalStatus::DivideByZero) {
    error("division by zero", source);
    ok = false;
  } else if (r.status == EvalStatus::TooDeep) {
    error("expression nested more than " + std::to_string(Evaluator::kMaxDepth) + " deep", source);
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
  // Lets the check below tell whether the automaton has already complained about this line, so
  // that one mistake does not give two messages.
  const std::size_t before = errors_.size();
  automatonDepth_ = 0;
  automaton(text, State::Opcode, p);
  if (isPseudo(p.operation)) return p;
  const std::size_t source = cursor_.line().source;
  if (!p.hasExpression) {
    if (errors_.size() == before) error("incomplete instruction", source);
    return p;
  }
  // A single operand belongs to B for DAT, so "dat #5" becomes "dat #0, #5". SPL, JMP and NOP keep
  // it as A and get a direct 0 as B, and other opcodes need both.
  if (p.bExpr.empty()) {
    const auto op = std::get<Opcode>(p.operation);
    if (op == Opcode::Dat) {
      p.bMode = p.aMode;
      p.bExpr = p.aExpr;
      p.aMode = Mode::Immediate;
      p.aExpr = "0";
    } else if (op == Opcode::Spl || op == Opcode::Jmp || op == Opcode::Nop) {
      p.bMode = Mode::Direct;
      p.bExpr = "0";
    } else {
      error(std::string(opcodeName(op)) + " needs two operands", source);
    }
  }
  applyDefaults(p);
  return p;
}

// The ICWS'94 default modifiers.
void Assembler::applyDefaults(Parsed& p) {
  const auto op = std::get<Opcode>(p.operation);
  // These checks must come before the defaults are filled in, because p.mod is set here only if
  // the source wrote a modifier.
  if (settings_.strict88) {
    const std::size_t source = cursor_.line().source;
    const bool extended = op == Opcode::Mul || op == Opcode::Div || op == Opcode::Mod || op == Opcode::Seq ||
                          op == Opcode::Sne || op == Opcode::Nop || op == Opcode::Ldp || op == Opcode::Stp;
    if (extended) error("not '88 Redcode", source);
    if (p.mod) error("modifiers are not '88 Redcode", source);
    if (p.aMode == Mode::BPostinc || p.bMode == Mode::BPostinc) error("'>' is not '88 Redcode", source);
  }
  if (p.mod) return;
  // An immediate A operand wins over an immediate B: "mov #1, #2" gets AB, "mov 1, #2" gets B and
  // "mov 1, 2" gets I, where ADD would get F.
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
  // The count is never lowered within a line, because the text after a name is parsed in a nested
  // call as well. It bounds the names in a line as well as their nesting, and parse() resets it.
  if (++automatonDepth_ > kMaxAutomatonDepth) {
    error("more than " + std::to_string(kMaxAutomatonDepth) + " names and EQU texts to resolve in one line",
          cursor_.line().source);
    return;
  }
  std::size_t pos = 0;
  for (;;) {
    // Shared with the calls above this one: automatonName reads it to learn where a substituted
    // text stopped.
    lastState_ = state;
    // Entering a new operand clears the flag, so "mov 1," ends without an expression and is
    // reported as incomplete.
    if (state != State::AExpression && state != State::BExpression) out.hasExpression = false;
    const Token token = nextToken(text, pos);
    if (token.kind == TokenKind::None) return;
    std::optional<Transition> next;
    switch (state) {
      case State::Opcode: next = atOpcode(token, out); break;
      case State::ModOrOperand:
      case State::AOperand:
      case State::BOperand: next = atOperand(text, token, pos, state, out); break;
      case State::Modifier: next = atModifier(token, out); break;
      case State::AExpression:
      case State::BExpression: next = inExpression(text, token, state, out); break;
    }
    // Empty after an error, but also after a name, since automatonName has then parsed the rest of
    // the text itself.
    if (!next) return;
    state = next->state;
    pos = next->pos;
  }
}

std::optional<Assembler::Transition> Assembler::atOpcode(const Token& token, Parsed& out) {
  const std::optional<Operation> operation =
      token.kind == TokenKind::Name ? operationNamed(upperCase(token.text)) : std::nullopt;
  if (!operation) {
    error("opcode expected", cursor_.line().source);
    return std::nullopt;
  }
  out.operation = *operation;
  return Transition{isPseudo(*operation) ? State::BExpression : State::ModOrOperand, token.end};
}

// The start of an operand: a modifier's dot (after the opcode only), a mode, or the first
// token of the expression, which is read again in the expression's state.
std::optional<Assembler::Transition> Assembler::atOperand(std::string_view text, const Token& token, std::size_t pos,
                                                          State state, Parsed& out) {
  if (token.kind == TokenKind::Dot && state == State::ModOrOperand) return Transition{State::Modifier, token.end};
  const State expr = state == State::BOperand ? State::BExpression : State::AExpression;
  const std::size_t source = cursor_.line().source;
  switch (token.kind) {
    case TokenKind::Mode: {
      const Mode m = *modeOfSymbol(token.text[0]);
      if (settings_.strict88 && isAFieldMode(m)) error("'" + token.text + "' is not '88 Redcode", source);
      (state == State::BOperand ? out.bMode : out.aMode) = m;
      return Transition{expr, token.end};
    }
    case TokenKind::Number:
    // Returns pos and not token.end, so that the expression state reads this token again and
    // copies it.
    case TokenKind::Operator: return Transition{expr, pos};
    // The operand state is passed along, so EQU text may supply the mode as well as the
    // expression.
    case TokenKind::Name: automatonName(text.substr(token.end), token, state, out); return std::nullopt;
    default:
      error(state == State::BOperand ? "B operand expected" : "unexpected '" + token.text + "'", source);
      return std::nullopt;
  }
}

std::optional<Assembler::Transition> Assembler::atModifier(const Token& token, Parsed& out) {
  const std::optional<Modifier> mod =
      token.kind == TokenKind::Name ? modifierNamed(upperCase(token.text)) : std::nullopt;
  if (!mod) {
    error("modifier expected", cursor_.line().source);
    return std::nullopt;
  }
  out.mod = mod;
  return Transition{State::AOperand, token.end};
}

// An expression is copied token by token for the evaluator; the A expression ends at a comma.
std::optional<Assembler::Transition> Assembler::inExpression(std::string_view text, const Token& token, State state,
                                                             Parsed& out) {
  const std::size_t source = cursor_.line().source;
  switch (token.kind) {
    case TokenKind::Separator:
      // A comma in the B expression falls through to the error below, since there is no third
      // operand.
      if (state != State::AExpression) break;
      return Transition{State::BOperand, token.end};
    case TokenKind::Mode:
      // Only the symbols that are also comparison and multiplication operators.
      if (token.text != ">" && token.text != "<" && token.text != "*") break;
      appendExpr(out, state, token.text);
      return Transition{state, token.end};
    // The blank keeps two numbers in a row apart; without it 1 and 2 would reach the evaluator as
    // 12.
    case TokenKind::Number: appendExpr(out, state, token.text + " "); return Transition{state, token.end};
    case TokenKind::Operator: appendExpr(out, state, token.text); return Transition{state, token.end};
    case TokenKind::Name: automatonName(text.substr(token.end), token, state, out); return std::nullopt;
    default: break;
  }
  error("'" + token.text + "' out of place", source);
  return std::nullopt;
}

void Assembler::automatonName(std::string_view rest, const Token& token, State state, Parsed& out) {
  const std::size_t source = cursor_.line().source;
  Ref* ref = lookup(token.text);
  if (ref == nullptr) {
    // Names are looked up first, so a label of one letter hides the register of that name. Longer
    // unknown names are errors.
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
    // As in pass 1, instructions get a distance and pseudo-operations a position: label 7 used by
    // instruction 4 gives 3, while ORG gets 7.
    const bool absolute = state == State::BExpression && isPseudo(out.operation);
    const long v = absolute ? static_cast<long>(ref->value)
                            : static_cast<long>(ref->value) - static_cast<long>(instruction_);
    automaton(std::to_string(v), state, out);
  }
  // Cleared before the rest is parsed, so the same name may appear again later in the line.
  ref->visiting = false;
  // If the text for an A operand was "5,7", it ended in the B expression, and the rest of the line
  // continues there. Once in B there is no later state to move on to.
  automaton(rest, state == State::BExpression ? State::BExpression : lastState_, out);
}

// ---------------------------------------------------------------------------------------

Warrior assemble(std::string_view source, const std::string& fileName, const Settings& settings) {
  // A fresh object for each source keeps labels, errors and the work budget of one warrior from
  // reaching the next.
  Assembler assembler(settings, fileName);
  return assembler.run(source);
}

// A file that cannot be read is reported as an AssemblyError too, so callers can handle both kinds
// of failure in one place.
Warrior assembleFile(const std::string& fileName, const Settings& settings) {
  std::string text;
  try {
    text = readInputFile(fileName);
  } catch (const InputFileError& e) {
    throw AssemblyError(e.what());
  }
  return assemble(text, fileName, settings);
}

}  // namespace quorvane::mars
