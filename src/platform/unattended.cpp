/*
 * Lets a run without a terminal notice stop signals and keep its own lines apart from its
 * children's output. The handler only stores a number, which stop_signal hands to whoever polls
 * it; write_output goes to the descriptor in own_output, which keep_output_for_own_lines changes.
 */
#include "unattended.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "descriptor.h"
#include "signals.h"

namespace platform {
namespace {

volatile std::sig_atomic_t asked_by = 0;
int own_output = STDOUT_FILENO;

void on_stop_signal(int signal_number) {
  if (asked_by == 0) asked_by = signal_number;
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_stop_signal;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) set_signal_action(signal_number, &action, nullptr);
  action.sa_handler = SIG_IGN;
  set_signal_action(SIGPIPE, &action, nullptr);
}

int stop_signal() { return asked_by; }

void keep_output_for_own_lines() {
  if (own_output != STDOUT_FILENO) return;
  // The copy gets number 3 or higher and closes on exec, so a child inherits only the redirected
  // descriptor 1.
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;
  own_output = copy;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void write_output(std::string_view bytes) { write_all(own_output, bytes); }
void write_error(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }
bool error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  // hardware_concurrency may answer 0 for unknown, which becomes 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace platform
