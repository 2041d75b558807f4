// Failures: a numeric code raised by the failing operation and taken by the one handler in
// force. Raising throws Failure; the handler's code is the catch block at the place that put
// the handler in force, so it runs at the depth of the failing statement's caller chain and
// every text the failed statement built is discarded on the way.
#pragma once

namespace support {

struct Failure {
  int code = 0;
};

// With no handler in force a failure goes to the fatal report; with one, raise_failure throws,
// and the catch block around the failing call is the handler's code.
enum class Handler { None, General };

void on_failure(Handler handler);
Handler installed_handler();
int error_code();
bool handler_running();

// Codes of 241 and more, a failure while a handler runs and a failure with no handler go to
// the fatal report; every other failure enters the installed handler. `line` is the raising
// line, which the fatal report shows (a builtin both GCC and clang have, where
// std::source_location is missing from some pairings of clang and libstdc++).
[[noreturn]] void raise_failure(int code, unsigned line = __builtin_LINE());

// Called by a handler that goes on: the failure is over and the handler stays installed.
void resume_at();

// "Error", the code and the failure place, then the end of the program.
[[noreturn]] void fatal_report();

// Closes every open file (ignoring failures), gives the terminal back, exits with status 0.
[[noreturn]] void end_program();

// What end_program does to give the console back; the console layer registers it.
using EndHook = void (*)();
void set_end_hook(EndHook hook);

// Forgets all failure state; for tests.
void reset_failure_state();

}  // namespace support
