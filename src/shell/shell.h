// The command interpreter of the box: DOS batch language and commands, as qcmd speaks them.
//
// A line is parsed once into a plain value before anything in it is run or any "%" value is
// put in; running carries that value out, and a value put in is only ever a word's text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Batch lines know "%0".."%9", "%%a" and "%NAME%"; a typed or /C line knows only "%a" of a
// "for" it holds.
enum class ParseMode { Batch, CommandLine };

enum class PieceKind { Text, Parameter, ForVariable, Environment };

struct Piece {
  PieceKind kind = PieceKind::Text;
  std::string text;   // Text: the characters; ForVariable: the letter; Environment: the name
  int parameter = 0;  // Parameter: 0 to 9
};

// One word with its "%" places still open.
struct Word {
  std::vector<Piece> pieces;
  bool quoted = false;  // a part stood in double quotes, so an empty value is still a word
  bool option = false;  // begins with a "/" of the line's own text, not of a value
};

enum class RedirectionKind { Input, Output, Append };

struct Redirection {
  RedirectionKind kind = RedirectionKind::Output;
  Word target;
};

enum class CommandKind { Empty, Label, Rem, Simple, If, For };
enum class Condition { Exist, Equal };

struct Command {
  CommandKind kind = CommandKind::Empty;
  std::string label;        // Label
  std::vector<Word> words;  // Simple: the name and its arguments
  Word tail;                // Simple: the raw text after the name, quotes kept, for echo
  bool negated = false;     // If
  Condition condition = Condition::Equal;
  Word left;                // If: the name after "exist", or the left side of "=="
  Word right;
  char variable = 0;        // For
  std::vector<Word> set;
  std::unique_ptr<Command> body;  // If: what runs when true; For: what runs for each item
};

struct Stage {
  Command command;
  std::vector<Redirection> redirections;
};

struct Line {
  bool silent = false;       // began with "@"
  std::vector<Stage> stages; // joined by "|"
  std::string error;         // the interpreter's message when the line cannot be parsed
};

Line parse_line(std::string_view text, ParseMode mode);

// A compact rendering of a parsed line, to read and compare.
std::string describe(const Line& line);

// The line of "qcmd /C a b c": the words joined by blanks, a word holding a blank, "|", "<",
// ">", "%" or a double quote (or none at all) in double quotes, its own quotes doubled.
std::string join_arguments(const std::vector<std::string>& words);

// Runs qcmd: "/C line" (one argument, a DOS command tail), "/C" and the words of the line,
// or nothing for an interactive prompt. Returns the exit status.
int main_entry(const std::vector<std::string>& arguments);

}  // namespace shell
