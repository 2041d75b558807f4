// Running parsed lines: batch files with their parameters, labels and calls, redirections and
// pipes, built-in commands and Linux programs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search.h"
#include "shell.h"

namespace shell {

struct Streams {
  int input = 0;
  int output = 1;
};

// A word after "%" values are put in.
struct Argument {
  std::string text;
  bool option = false;
};

struct Invocation {
  std::string name;
  std::vector<Argument> arguments;
  std::string tail;  // echo's text
  Streams streams;
};

enum class CallMode { Plain, Call };

class Interpreter {
 public:
  void run_line(std::string_view text);
  void run_interactive();

  // For the built-in commands.
  void message(std::string_view text) const;
  bool echo_on() const { return echo_; }
  void set_echo(bool on) { echo_ = on; }
  void go_to(std::string_view label);
  void dispatch(const Invocation& invocation, CallMode mode);
  void leave();
  // Some output could not be written (a full disk): the interpreter has said so, stopped, and
  // ends with platform::output_lost_status.
  bool output_lost() const { return output_lost_; }

 private:
  struct Script {
    std::vector<std::string> texts;
    std::vector<Line> lines;
  };
  struct CachedScript {
    FileIdentity identity;
    bool settled = false;  // last changed long enough before it was read for its times to tell
    std::string text;
    std::shared_ptr<const Script> script;
  };
  struct Frame {
    std::shared_ptr<const Script> script;
    std::vector<std::string> parameters;  // %0 to %9
    std::size_t next = 0;
  };
  struct Binding {
    char variable = 0;
    std::string value;
    bool active = false;
  };

  void execute(const Line& line, Streams streams);
  void carry_out(const Line& line, Streams streams);
  void run_stage(const Stage& stage, Streams streams);
  void run(const Command& command, Streams streams);
  void run_for(const Command& command, Streams streams);
  bool test(const Command& command);
  void run_batch(const Program& program, const Invocation& invocation);
  void run_native(const Program& program, const Invocation& invocation);
  int open_redirection(const Redirection& redirection);
  std::string linux_argument(const Argument& argument);
  std::string expand_text(const Word& word) const;
  bool expand(const Word& word, std::string& value) const;
  std::shared_ptr<const Script> load(const Program& program);
  std::string prompt() const;

  void lose_output(int output_fd, int error);
  void copy_output(int child_output, int to_fd);

  bool echo_ = true;
  bool leaving_ = false;
  bool output_lost_ = false;
  // The names of the files the redirections in force opened, by descriptor, for the messages.
  std::unordered_map<int, std::string> output_names_;
  int transfers_ = 0;  // goto, chaining and exit, so that a "for" knows to stop
  std::vector<Frame> frames_;
  Binding binding_;
  ProgramSearch search_;
  std::unordered_map<std::string, CachedScript> scripts_;
};

}  // namespace shell
