// How qcmd reads its own command line.
#include <csignal>

#include "interpreter.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "shell.h"

namespace shell {
namespace {

bool is_switch_c(std::string_view word) {
  return word.size() >= 2 && word[0] == '/' && (word[1] == 'c' || word[1] == 'C');
}

}  // namespace

int main_entry(const std::vector<std::string>& arguments) {
  // A pipe whose reader has gone is no reason for the interpreter to die; the built-ins see
  // the failed write instead. Children get SIGPIPE back at its default.
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  platform::set_signal_action(SIGPIPE, &ignored);
  Interpreter interpreter;
  if (arguments.empty()) {
    interpreter.run_interactive();
    return interpreter.output_lost() ? platform::output_lost_status : 0;
  }
  const std::string& first = arguments.front();
  std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  std::string line;
  if (is_switch_c(first) && first.size() == 2) {
    // One argument after /C is the whole line, as `sh -c` and cmd /C take it; several are
    // words, each quoted where it needs to be.
    line = rest.size() == 1 ? rest.front() : join_arguments(rest);
  } else if (is_switch_c(first) && (first[2] == ' ' || first[2] == '\t')) {
    // "/C line" in one argument is a DOS command tail and is taken as it stands.
    line = first.substr(3);
    if (!rest.empty()) line += " " + join_arguments(rest);
  } else {
    line = join_arguments(arguments);
  }
  interpreter.run_line(platform::linux_text_to_cp437(line));
  return interpreter.output_lost() ? platform::output_lost_status : 0;
}

}  // namespace shell
