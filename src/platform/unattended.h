// A run of the system with nobody at a terminal: its output streams and the signals that ask it
// to stop, for a front door that prints lines instead of drawing a screen.
#pragma once

#include <string_view>

namespace platform {

// SIGINT, SIGTERM and SIGHUP from here on only note that a stop was asked for (the first such
// signal's number is kept); SIGPIPE is ignored, so a reader that went away costs only the
// lines it would have read. Children still start with the default handlers.
void catch_stop_signals();
// The signal that asked for a stop, 0 while none came.
int stop_signal();

// From here on what a child program writes to standard output goes to standard error, so that
// the program's own standard output holds only the lines it writes through write_output.
void keep_output_for_own_lines();
void write_output(std::string_view bytes);
void write_error(std::string_view bytes);
// Whether standard error is a terminal, where a line can be rewritten in place.
bool error_is_terminal();

// The cores this process may run on (its affinity), at least 1.
int usable_cores();

}  // namespace platform
