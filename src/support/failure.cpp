/*
 * Keeps one process-wide record of the current failure and decides where a new one goes: thrown as
 * Failure to the handler in force, or reported on the screen before the program ends. A handler
 * that goes on must call resume_at, because a failure raised while `running` is set is fatal.
 * Ending closes the files first and runs the end hook after that.
 */
#include "failure.h"

#include <cstdlib>
#include <string>

#include "console.h"
#include "files_private.h"

namespace support {
namespace {

struct FailureState {
  int code = 0;
  Handler installed = Handler::None;
  bool running = false;
  unsigned place = 0;
  EndHook end_hook = nullptr;
};

FailureState& state() {
  static FailureState s;
  return s;
}

}  // namespace

void on_failure(Handler handler) { state().installed = handler; }
Handler installed_handler() { return state().installed; }
int error_code() { return state().code; }
bool handler_running() { return state().running; }

void raise_failure(int code, unsigned line) {
  FailureState& s = state();
  s.code = code;
  if (code >= code_number(FailureCode::FirstFatal)) fatal_report();
  s.place = line;
  if (s.running || s.installed == Handler::None) fatal_report();
  s.running = true;
  throw Failure{code};
}

void resume_at() {
  state().running = false;
  state().code = 0;
}

void fatal_report() {
  FailureState& s = state();
  end_line();
  std::string line = "Error " + std::to_string(s.code);
  if (s.code < 256 && s.place != 0) line += " at pgm-ctr: " + std::to_string(s.place);
  write_text(line);
  s.running = false;
  end_program();
}

void end_program() {
  close_all_files_quietly();
  if (state().end_hook != nullptr) state().end_hook();
  std::exit(0);
}

void set_end_hook(EndHook hook) { state().end_hook = hook; }

void reset_failure_state() {
  const EndHook hook = state().end_hook;
  state() = FailureState{};
  state().end_hook = hook;
}

}  // namespace support
