// The parser: a line becomes stages, words and redirections before any "%" value exists, so
// nothing a value holds can ever be read as syntax.
#include "shell.h"

#include <cctype>

namespace shell {
namespace {

constexpr std::string_view syntax_error = "Syntax error";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The cast matters for bytes above 0x7F: as negative values they would be undefined input for
// tolower.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Where a word ends, besides a blank outside quotes.
enum class Stop { Blank, Equals, SetItem, Target };

void skip_blanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
}

// Grows the last piece when it is text, so scanning character by character still leaves one piece
// for each run: "ab%1c" in a batch line becomes text "ab", parameter 1, text "c". Empty text adds
// no piece, which is_empty relies on.
void add_text(Word& word, std::string_view text) {
  if (text.empty()) return;
  if (word.pieces.empty() || word.pieces.back().kind != PieceKind::Text) word.pieces.push_back(Piece{});
  word.pieces.back().text += text;
}

void add_piece(Word& word, PieceKind kind, std::string text, int parameter = 0) {
  word.pieces.push_back(Piece{kind, std::move(text), parameter});
}

// A blank ends a name, so the two signs in "50% of 80%" do not pair up around " of 80"; both
// vanish and "50 of 80" is left.
bool ends_variable_name(char c) { return is_blank(c) || c == '"' || c == '|' || c == '<' || c == '>'; }

// A "%" outside quotes at text[pos]. In a batch line "%%" is a literal "%" or, before a
// character, a "for" variable; "%1" a parameter; "%NAME%" a variable; a lone "%" vanishes, as
// DOS has it. A typed line knows only the "for" variable "%a".
void scan_percent(std::string_view text, std::size_t& pos, ParseMode mode, Word& word) {
  // Each path below moves pos on by at least one character, so the loops of the callers come to an
  // end.
  const std::size_t next = pos + 1;
  const bool has_next = next < text.size();
  if (mode == ParseMode::CommandLine) {
    // A "%" before anything but a letter stays as text, so "%1" or "50%" typed at the prompt is
    // kept as it stands.
    if (has_next && std::isalpha(static_cast<unsigned char>(text[next]))) {
      add_piece(word, PieceKind::ForVariable, std::string(1, text[next]));
      pos += 2;
      return;
    }
    add_text(word, "%");
    ++pos;
    return;
  }
  if (has_next && text[next] == '%') {
    const std::size_t letter = pos + 2;
    // "%%a" takes three characters. Before a blank, the end or another "%", the pair is one
    // literal "%" and the character after it is left for the next step, so "%%%%" gives "%%".
    if (letter < text.size() && !ends_variable_name(text[letter]) && text[letter] != '%') {
      add_piece(word, PieceKind::ForVariable, std::string(1, text[letter]));
      pos += 3;
      return;
    }
    add_text(word, "%");
    pos += 2;
    return;
  }
  // One digit is taken: "%12" is parameter 1 and then the text "2". This comes before the search
  // for a closing "%", so a variable name cannot begin with a digit.
  if (has_next && text[next] >= '0' && text[next] <= '9') {
    add_piece(word, PieceKind::Parameter, {}, text[next] - '0');
    pos += 2;
    return;
  }
  std::size_t close = next;
  while (close < text.size() && !ends_variable_name(text[close]) && text[close] != '%') ++close;
  if (close < text.size() && text[close] == '%' && close > next) {
    add_piece(word, PieceKind::Environment, std::string(text.substr(next, close - next)));
    pos = close + 1;
    return;
  }
  // Only the sign is skipped and the letters after it are scanned as usual: "%abc" with no closing
  // "%" gives "abc".
  ++pos;
}

bool ends_word(std::string_view text, std::size_t pos, Stop stop) {
  const char c = text[pos];
  if (is_blank(c)) return true;
  switch (stop) {
    case Stop::Blank: return false;
    // A single "=" belongs to the word: in "a=b==c" the left side is "a=b".
    case Stop::Equals: return c == '=' && pos + 1 < text.size() && text[pos + 1] == '=';
    case Stop::SetItem: return c == ',' || c == ';';
    // A second sign ends the file name without a blank, so ">out<in" is two redirections.
    case Stop::Target: return c == '<' || c == '>';
  }
  return false;
}

// One word from text[pos]: double quotes group and are removed (two of them inside quotes
// stand for one), and inside them everything, "%" too, is plain text.
Word scan_word(std::string_view text, std::size_t& pos, ParseMode mode, Stop stop) {
  Word word;
  // A quote that is never closed runs to the end of the text and is not an error.
  bool in_quotes = false;
  bool at_start = true;
  while (pos < text.size()) {
    const char c = text[pos];
    if (in_quotes) {
      if (c != '"') {
        add_text(word, std::string_view(&text[pos], 1));
        ++pos;
        continue;
      }
      // The other scanners here merely flip a flag at each quote. A doubled quote flips it twice,
      // so they agree with this one about what is inside quotes.
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        add_text(word, "\"");
        pos += 2;
        continue;
      }
      in_quotes = false;
      ++pos;
      continue;
    }
    if (ends_word(text, pos, stop)) break;
    if (c == '"') {
      in_quotes = true;
      word.quoted = true;
      at_start = false;
      ++pos;
      continue;
    }
    if (c == '%') {
      scan_percent(text, pos, mode, word);
      at_start = false;
      continue;
    }
    // The mark needs a slash that is first, outside quotes and written out. "/w" gets it; the same
    // text in quotes, or brought in by a parameter, does not.
    if (at_start && c == '/') word.option = true;
    at_start = false;
    add_text(word, std::string_view(&text[pos], 1));
    ++pos;
  }
  return word;
}

// The text after a command's name as echo prints it: quotes stay, "%" places open outside them.
Word scan_raw(std::string_view text, ParseMode mode) {
  Word word;
  bool in_quotes = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') in_quotes = !in_quotes;
    if (c == '%' && !in_quotes) {
      scan_percent(text, pos, mode, word);
      continue;
    }
    add_text(word, std::string_view(&text[pos], 1));
    ++pos;
  }
  return word;
}

// A pair of quotes with nothing between them has no pieces but is a word, so it passes where a
// missing file name is a syntax error. A batch word made of one lone "%" has no pieces either and
// counts as empty.
bool is_empty(const Word& word) { return word.pieces.empty() && !word.quoted; }

// A keyword at text[pos], in any case, followed by a blank, the end or one of `followers`.
bool take_keyword(std::string_view text, std::size_t& pos, std::string_view keyword,
                  std::string_view followers = {}) {
  // pos must not be past the end, or this unsigned difference would wrap round.
  if (text.size() - pos < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (lower(text[pos + i]) != keyword[i]) return false;
  }
  const std::size_t after = pos + keyword.size();
  // Keeps longer words apart from the keyword: "format" does not start a "for", nor "remark" a
  // remark.
  if (after < text.size() && !is_blank(text[after]) && followers.find(text[after]) == std::string_view::npos) {
    return false;
  }
  // pos moves only on a match, so callers can try one keyword after another from the same place.
  pos = after;
  return true;
}

// Gives at least one part, even for empty text, and keeps empty ones: "a||b" gives "a", "" and
// "b", and parse_line turns the empty one into an error. The parts are views into the text and
// live no longer than it does.
std::vector<std::string_view> split_pipes(std::string_view text) {
  std::vector<std::string_view> parts;
  bool in_quotes = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') in_quotes = !in_quotes;
    if (text[i] != '|' || in_quotes) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Takes the redirections out of a stage, wherever they stand, and gives what is left.
std::string take_redirections(std::string_view text, ParseMode mode, Stage& stage, std::string& error) {
  std::string rest;
  bool in_quotes = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') in_quotes = !in_quotes;
    if (in_quotes || (c != '<' && c != '>')) {
      // Quotes are copied too, because scan_word needs to see them when the rest is parsed.
      rest += c;
      ++pos;
      continue;
    }
    Redirection redirection;
    redirection.kind = c == '<' ? RedirectionKind::Input : RedirectionKind::Output;
    ++pos;
    if (c == '>' && pos < text.size() && text[pos] == '>') {
      redirection.kind = RedirectionKind::Append;
      ++pos;
    }
    skip_blanks(text, pos);
    // Just the sign and its target are taken out: "echo hi >out there" leaves "echo hi  there",
    // with the blanks from both sides.
    redirection.target = scan_word(text, pos, mode, Stop::Target);
    // The scan goes on after an error, so the stage still receives this redirection with its empty
    // target.
    if (is_empty(redirection.target)) error = syntax_error;
    stage.redirections.push_back(std::move(redirection));
  }
  return rest;
}

Command command_of(CommandKind kind) {
  Command command;
  command.kind = kind;
  return command;
}

// Declared ahead because the body of an "if" or a "for" is a command of its own.
Command parse_command(std::string_view text, ParseMode mode, std::string& error);

// A condition or a set with nothing after it, as in "if a==b", is a syntax error and not an empty
// body.
std::unique_ptr<Command> parse_body(std::string_view text, ParseMode mode, std::string& error) {
  auto body = std::make_unique<Command>(parse_command(text, mode, error));
  if (body->kind == CommandKind::Empty) error = syntax_error;
  return body;
}

Command parse_if(std::string_view text, std::size_t pos, ParseMode mode, std::string& error) {
  Command command;
  command.kind = CommandKind::If;
  skip_blanks(text, pos);
  // "not" needs a blank after it, so in "if not==x dir" it is the left side of the comparison.
  if (take_keyword(text, pos, "not")) {
    command.negated = true;
    skip_blanks(text, pos);
  }
  if (take_keyword(text, pos, "exist")) {
    command.condition = Condition::Exist;
    skip_blanks(text, pos);
    command.left = scan_word(text, pos, mode, Stop::Blank);
    if (is_empty(command.left)) error = syntax_error;
  } else {
    command.condition = Condition::Equal;
    command.left = scan_word(text, pos, mode, Stop::Equals);
    // Blanks around the sign are allowed: "if a == b echo c" gives "a", "b" and the body "echo c".
    skip_blanks(text, pos);
    if (text.substr(pos, 2) != "==") {
      error = syntax_error;
      // The command goes back without a body, so a body may be followed only when no error is set.
      return command;
    }
    pos += 2;
    skip_blanks(text, pos);
    command.right = scan_word(text, pos, mode, Stop::Blank);
  }
  command.body = parse_body(text.substr(pos), mode, error);
  return command;
}

// The closing ")" of a "for" set, outside quotes.
std::size_t find_set_end(std::string_view text, std::size_t pos) {
  bool in_quotes = false;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '"') in_quotes = !in_quotes;
    if (text[pos] == ')' && !in_quotes) return pos;
  }
  return std::string_view::npos;
}

Command parse_for(std::string_view text, std::size_t pos, ParseMode mode, std::string& error) {
  Command command;
  command.kind = CommandKind::For;
  skip_blanks(text, pos);
  const std::string_view mark = mode == ParseMode::Batch ? "%%" : "%";
  // After skip_blanks pos is at most text.size(), where substr gives an empty view and does not
  // throw. The mark must have a variable right behind it.
  if (text.substr(pos, mark.size()) != mark || pos + mark.size() >= text.size() ||
      is_blank(text[pos + mark.size()])) {
    error = syntax_error;
    return command;
  }
  command.variable = text[pos + mark.size()];
  pos += mark.size() + 1;
  skip_blanks(text, pos);
  // A variable is one character, so "%%ab" leaves "b" where "in" is expected and fails here. The
  // "(" may touch "in".
  if (!take_keyword(text, pos, "in", "(")) {
    error = syntax_error;
    return command;
  }
  skip_blanks(text, pos);
  // The search starts behind the "(", so a ")" in quotes can be part of the set.
  const std::size_t end = pos < text.size() && text[pos] == '(' ? find_set_end(text, pos + 1) : std::string_view::npos;
  if (end == std::string_view::npos) {
    error = syntax_error;
    return command;
  }
  const std::string_view set = text.substr(pos + 1, end - pos - 1);
  // Separators may repeat: "a,,b;c" gives three words, and an empty set gives none without an
  // error. Skipping them first means scan_word has a character to take, so the loop moves on each
  // time.
  for (std::size_t at = 0; at < set.size();) {
    if (is_blank(set[at]) || set[at] == ',' || set[at] == ';') {
      ++at;
      continue;
    }
    command.set.push_back(scan_word(set, at, mode, Stop::SetItem));
  }
  pos = end + 1;
  skip_blanks(text, pos);
  if (!take_keyword(text, pos, "do")) {
    error = syntax_error;
    return command;
  }
  skip_blanks(text, pos);
  std::size_t nested = pos;
  if (take_keyword(text, nested, "for")) {
    error = "FOR cannot be nested";
    return command;
  }
  command.body = parse_body(text.substr(pos), mode, error);
  return command;
}

// True when a "." or ":" touches the name, as in "echo." or "echo:". It works on a copy of pos, so
// the caller's place is unchanged.
bool starts_echo_mark(std::string_view text, std::size_t pos) {
  std::size_t at = pos;
  if (!take_keyword(text, at, "echo", ".:")) return false;
  return at < text.size() && (text[at] == '.' || text[at] == ':');
}

Command parse_simple(std::string_view text, std::size_t pos, ParseMode mode) {
  Command command;
  command.kind = CommandKind::Simple;
  // Scanned as usual, "echo.hi" would be one word. Cutting after the four letters gives the name
  // "echo", in the case it was typed, and the tail ".hi".
  if (starts_echo_mark(text, pos)) {
    Word name;
    add_text(name, text.substr(pos, 4));
    command.words.push_back(std::move(name));
    pos += 4;
  } else {
    command.words.push_back(scan_word(text, pos, mode, Stop::Blank));
  }
  // The same text is read twice: here in one piece with its blanks and quotes, then below as
  // separate words. For "echo  a  b" the tail is "  a  b" and the words are "echo", "a" and "b".
  command.tail = scan_raw(text.substr(pos), mode);
  while (true) {
    skip_blanks(text, pos);
    if (pos >= text.size()) break;
    command.words.push_back(scan_word(text, pos, mode, Stop::Blank));
  }
  return command;
}

// Expects text whose pipes and redirections are already gone. Blank text gives an empty command
// and no error; whether that is allowed is for the caller to say.
Command parse_command(std::string_view text, ParseMode mode, std::string& error) {
  std::size_t pos = 0;
  skip_blanks(text, pos);
  if (pos >= text.size()) return Command{};
  std::size_t after = pos;
  // Catches a remark that does not start the line, such as the body of an "if".
  if (take_keyword(text, after, "rem")) return command_of(CommandKind::Rem);
  if (take_keyword(text, after, "if")) return parse_if(text, after, mode, error);
  if (take_keyword(text, after, "for")) return parse_for(text, after, mode, error);
  return parse_simple(text, pos, mode);
}

// The text must start with ":". The label ends at the first blank and what follows is dropped, so
// ": end of loop" names "end"; a ":" by itself gives an empty label.
Command parse_label(std::string_view text) {
  Command command;
  command.kind = CommandKind::Label;
  std::size_t pos = 1;
  skip_blanks(text, pos);
  while (pos < text.size() && !is_blank(text[pos])) command.label += text[pos++];
  return command;
}

// Quoted words show as q[a b], options as o[/w], others as [dir]. Values stay as places, so
// parameter 1 reads [{%1}]. A word that is both quoted and an option shows as quoted.
std::string describe(const Word& word) {
  std::string out = word.quoted ? "q[" : word.option ? "o[" : "[";
  for (const Piece& piece : word.pieces) {
    switch (piece.kind) {
      case PieceKind::Text: out += piece.text; break;
      case PieceKind::Parameter: out += "{%" + std::to_string(piece.parameter) + "}"; break;
      case PieceKind::ForVariable: out += "{%%" + piece.text + "}"; break;
      case PieceKind::Environment: out += "{%" + piece.text + "%}"; break;
    }
  }
  return out + "]";
}

bool is_echo(const Command& command) {
  if (command.words.empty() || command.words[0].pieces.size() != 1) return false;
  const std::string& name = command.words[0].pieces[0].text;
  std::size_t pos = 0;
  // The name must be exactly "echo" as literal text. The test against the size turns down a quoted
  // "echo x", where the keyword matches but more follows.
  return command.words[0].pieces[0].kind == PieceKind::Text && take_keyword(name, pos, "echo") && pos == name.size();
}

std::string describe(const Command& command) {
  switch (command.kind) {
    case CommandKind::Empty: return "empty";
    case CommandKind::Label: return "label " + command.label;
    case CommandKind::Rem: return "rem";
    case CommandKind::Simple: {
      std::string out;
      for (const Word& word : command.words) out += (out.empty() ? "" : " ") + describe(word);
      if (is_echo(command)) out += " tail" + describe(command.tail);
      return out;
    }
    case CommandKind::If: {
      std::string out = command.negated ? "if not " : "if ";
      out += command.condition == Condition::Exist ? "exist " + describe(command.left)
                                                   : describe(command.left) + "==" + describe(command.right);
      return out + " then " + (command.body ? describe(*command.body) : "?");
    }
    case CommandKind::For: {
      std::string out = std::string("for %") + command.variable + " in (";
      for (std::size_t i = 0; i < command.set.size(); ++i) out += (i == 0 ? "" : " ") + describe(command.set[i]);
      return out + ") do " + (command.body ? describe(*command.body) : "?");
    }
  }
  return {};
}

}  // namespace

// The order of the steps decides what counts as syntax. Labels and remarks take the whole line
// before any "|" or ">" is looked for; then pipes are split, and each stage gives up its
// redirections before its words are read.
Line parse_line(std::string_view text, ParseMode mode) {
  Line line;
  std::size_t pos = 0;
  // Blanks and "@" may be mixed and repeated; one "@" is enough to make the line silent.
  while (pos < text.size() && (is_blank(text[pos]) || text[pos] == '@')) {
    if (text[pos] == '@') line.silent = true;
    ++pos;
  }
  const std::string_view rest = text.substr(pos);
  if (!rest.empty() && rest[0] == ':') {
    line.stages.push_back(Stage{parse_label(rest), {}});
    return line;
  }
  std::size_t after = 0;
  // A remark is not parsed at all: what follows "rem" never redirects or pipes.
  if (take_keyword(rest, after, "rem")) {
    line.stages.push_back(Stage{command_of(CommandKind::Rem), {}});
    return line;
  }
  const std::vector<std::string_view> parts = split_pipes(rest);
  for (const std::string_view part : parts) {
    Stage stage;
    // Redirections leave before "if" and "for" are recognised, so in "if exist a echo b >c" the
    // ">c" belongs to the whole stage and not to the body.
    const std::string command_text = take_redirections(part, mode, stage, line.error);
    stage.command = parse_command(command_text, mode, line.error);
    // A lone stage may be empty, which allows blank lines and a line such as ">new". Beside a pipe
    // an empty stage is an error.
    if (parts.size() > 1 && stage.command.kind == CommandKind::Empty) line.error = syntax_error;
    line.stages.push_back(std::move(stage));
  }
  return line;
}

// An error replaces the whole description, since the stages of such a line may be incomplete. The
// line "@dir /w >x" reads "@[dir] o[/w] >[x]".
std::string describe(const Line& line) {
  if (!line.error.empty()) return "error: " + line.error;
  std::string out = line.silent ? "@" : "";
  for (std::size_t i = 0; i < line.stages.size(); ++i) {
    const Stage& stage = line.stages[i];
    if (i > 0) out += " | ";
    out += describe(stage.command);
    for (const Redirection& redirection : stage.redirections) {
      const char* mark = redirection.kind == RedirectionKind::Input ? " <" :
                         redirection.kind == RedirectionKind::Output ? " >" : " >>";
      out += mark + describe(redirection.target);
    }
  }
  return out;
}

std::string join_arguments(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // Quotes go around words that scan_word would otherwise cut, change or miss, the empty one
    // included. Others stay bare, so "/w" can still be read as an option.
    if (!word.empty() && word.find_first_of(" \t|<>%\"") == std::string::npos) {
      line += word;
      continue;
    }
    line += '"';
    for (const char c : word) {
      // A quote inside the word is doubled, the form scan_word reads back as one.
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

}  // namespace shell
