// A small program on the console operations for the end-to-end tests of the hand-over to a
// child program: it writes, lets a child write, writes again over the child's output, then
// reports the keys typed meanwhile.
#include <sys/wait.h>
#include <unistd.h>

#include "support/console.h"
#include "support/failure.h"

int main() {
  support::console_start();
  support::clear_screen();
  support::write_text("Run");
  support::console_hand_over();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", "printf child; sleep 0.5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  support::console_take_back();
  support::write_text("!");
  support::end_line();
  support::write_text("keys:");
  for (;;) {
    const std::string key = support::poll_key();
    if (key == "\r") break;
    if (!key.empty()) support::write_text(key);
  }
  support::end_program();
}
