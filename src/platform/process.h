// Starting Linux programs and reading the environment, the two process services of the box.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Descriptors a child gets as its standard streams; inherit keeps the parent's own.
inline constexpr int inherit_stream = -1;
struct ChildStreams {
  int input = inherit_stream;
  int output = inherit_stream;
  int error = inherit_stream;
};

// Runs a program (a Linux path, used as it stands; no PATH search) with the arguments after
// argv[0] and the parent's environment, and waits until it has ended. With a folder (a Linux
// path) the child starts there instead of in the parent's current folder. Returns its exit status
// (128 + the signal number when a signal ended it) for callers that want it. A program that
// cannot be started throws DosFault: FileNotFound, AccessDenied, BadFormat, NotEnoughMemory.
// The child never outlives the process that started it: it is killed when that process ends,
// however it ends (a parent-death signal, set before the program starts), so no child goes on
// writing into the files of a run that was killed.
int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const ChildStreams& streams = {}, const std::string& folder = {});

// The same, with some of the child's streams on pipes that this process reads while it runs:
// each piece read goes to the sink as it comes, with the stream it came on. What the sink
// throws ends the reading: the pipes are closed (the child meets a closed pipe at its next
// write), the child is waited for, and the exception is thrown on.
enum class ChildStream { Output, Error };
struct Captured {
  bool output = false;
  bool error = false;
};
using OutputSink = std::function<void(ChildStream, std::string_view)>;
int run_program_captured(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildStreams& streams, Captured captured, const OutputSink& sink);

// The exit status of the interpreter and of the simulators when their output could not be
// written (a full disk, a closed pipe): what they wrote is incomplete and must not be used.
// It is sysexits' EX_IOERR, which no simulator gives for anything else.
inline constexpr int output_lost_status = 74;

enum class NameCase { Exact, AnyCase };

// An environment entry found as DOS finds one: an entry that begins with the name, followed by
// "=", a blank or its end; the value is what follows that one character, leading blanks left
// out. AnyCase also takes a name that differs in the case of its letters, after an exact one.
std::optional<std::string> environment_value(std::string_view name, NameCase match = NameCase::Exact);

}  // namespace platform
