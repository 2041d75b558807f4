// A parent with signals of its own: sets each disposition asked for through the system's own
// service (catch=N, ignore=N, block=N), then runs the program after "--" and exits with its
// status.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/signals.h"

namespace {

void caught(int) {}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    const std::string word = argv[at];
    const auto equals = word.find('=');
    if (equals == std::string::npos) return 2;
    const int signal_number = std::atoi(word.c_str() + equals + 1);
    const std::string how = word.substr(0, equals);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (how == "catch") {
      action.sa_handler = caught;
      platform::set_signal_action(signal_number, &action);
    } else if (how == "ignore") {
      action.sa_handler = SIG_IGN;
      platform::set_signal_action(signal_number, &action);
    } else if (how == "block") {
      sigaddset(&blocked, signal_number);
    } else {
      return 2;
    }
  }
  if (at + 1 >= argc) return 2;
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  const std::vector<std::string> arguments(argv + at + 2, argv + argc);
  return platform::run_program(argv[at + 1], arguments);
}
