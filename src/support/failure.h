// Failures: a numeric code raised by the failing operation and taken by the one handler in
// force. Raising throws Failure; the handler's code is the catch block at the place that put
// the handler in force, so it runs at the depth of the failing statement's caller chain and
// every text the failed statement built is discarded on the way.
#pragma once

#include <utility>

namespace support {

// The codes a failure carries, with the DOS meaning of each. The numbers are the ones the
// user sees after "Error" and must not change.
enum class FailureCode : int {
  ImproperCall = 5,         // improper function call
  OutOfRange = 6,           // number out of range (overflow)
  OutOfMemory = 7,          // out of memory
  DivisionByZero = 11,      // division by zero
  TextTooLong = 15,         // string too long
  OutOfPaper = 27,          // printer out of paper
  UnexpectedDos = 51,       // unexpected DOS failure (internal error)
  FileNotOpen = 52,         // bad file number
  FileNotFound = 53,        // file not found
  WrongFileMode = 54,       // bad file mode
  FileAlreadyOpen = 55,     // file already open
  DeviceIo = 57,            // device I/O error
  NameExists = 58,          // file already exists
  DiskFull = 61,            // disk full
  PastEnd = 62,             // input past end
  BadFileName = 64,         // bad file name
  TooManyFiles = 67,        // too many files
  DeviceUnavailable = 68,   // device unavailable
  PermissionDenied = 70,    // permission denied (write-protected)
  DiskNotReady = 71,        // disk not ready
  DiskMedia = 72,           // disk media error
  AcrossDrives = 74,        // rename across disks
  AccessError = 75,         // path/file access error
  PathNotFound = 76,        // path not found
  // From here on a failure is never handled: it goes straight to the fatal report.
  FirstFatal = 241,
  MemoryDamaged = 242,      // memory control blocks damaged
  DeviceNotAvailable = 244, // device not available
};

constexpr int code_number(FailureCode code) { return static_cast<int>(code); }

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
[[noreturn]] inline void raise_failure(FailureCode code, unsigned line = __builtin_LINE()) {
  raise_failure(code_number(code), line);
}

// Called by a handler that goes on: the failure is over and the handler stays installed. The
// place it resumes at is the statement after the catch block that called it.
void resume_at();

// The local handler's whole work where a failure only means "that did not happen": runs the
// action, and when it fails, ends the failure (resume_at) and says false. The handler in
// force decides as always whether a failure comes here at all.
template <class Action>
bool completes(Action&& action) {
  try {
    std::forward<Action>(action)();
    return true;
  } catch (const Failure&) {
    resume_at();
    return false;
  }
}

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
