#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include "descriptor.h"
#include "dos_error.h"
#include "dos_names.h"
#include "signals.h"

extern char** environ;

namespace platform {
namespace {

// The two ends of a pipe, each closed when the pipe goes unless closed before; a pipe that was
// not asked for holds neither.
struct Pipe {
  static Pipe made() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) throw_errno(errno);
    Pipe pipe;
    pipe.reader = OwnedDescriptor(ends[0]);
    pipe.writer = OwnedDescriptor(ends[1]);
    return pipe;
  }
  OwnedDescriptor reader{-1};
  OwnedDescriptor writer{-1};
};

// The child could not become the program. It still shares its parent's memory (vfork), and its
// parent sleeps until it has gone, so the reason is left in the parent's own variable: no pipe
// to make, read and close for every program that starts as it should.
[[noreturn]] void report_and_exit(volatile int* failure) {
  *failure = errno;
  ::_exit(127);
}

// In the child between vfork and exec: it shares the parent's memory, so only system calls
// that change the child alone, and no handler of the parent's may run here. Every signal is
// blocked on the way in; each caught one goes back to its default before any is let through,
// and so does each of the signals a fresh program expects at its default.
[[noreturn]] void become(const char* program, char* const* argv, pid_t parent, const int (&streams)[3],
                         const char* folder, volatile int* failure) {
  // Killed with its parent, and at once if the parent is already gone (then the death signal
  // would never come).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  for (int target = 0; target < 3; ++target) {
    const int from = streams[target];
    if (from == inherit_stream || from == target) continue;
    if (::dup2(from, target) < 0) report_and_exit(failure);
  }
  if (folder != nullptr && ::chdir(folder) != 0) report_and_exit(failure);
  default_signals_for_child();
  ::execve(program, argv, environ);
  report_and_exit(failure);
}

// execve reads the words and never writes them: they are handed over as they stand. Made
// apart from the function that calls vfork, whose variables must stay put across it.
[[gnu::noinline]] std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts the program; a program that cannot be started is a DosFault here rather than a child
// that exits 127.
pid_t start_child(const std::string& program, const std::vector<std::string>& arguments, const int (&streams)[3],
                  const std::string& folder = {}) {
  const std::vector<char*> argv = argument_vector(program, arguments);

  const pid_t parent = ::getpid();
  note_inherited_dispositions();
  // vfork rather than fork: a copy of this process's page tables for a child that at once
  // becomes another program would cost more than the child's whole start.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  volatile int failure = 0;
  const pid_t child = ::vfork();
  const int started = errno;
  if (child != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) throw_errno(started);
  if (child == 0) become(program.c_str(), argv.data(), parent, streams, folder.empty() ? nullptr : folder.c_str(), &failure);
  // Here the child has become the program or has ended, having said why.
  const int error = failure;
  if (error == 0) return child;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw_errno(error == ENOTDIR ? ENOENT : error);
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool matches_at_start(std::string_view entry, std::string_view name, NameCase match) {
  if (entry.size() < name.size()) return false;
  if (match == NameCase::Exact) return entry.substr(0, name.size()) == name;
  return dos_names_equal(entry.substr(0, name.size()), name);
}

std::optional<std::string> find_entry(std::string_view name, NameCase match) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!matches_at_start(text, name, match)) continue;
    if (text.size() > name.size() && text[name.size()] != '=' && text[name.size()] != ' ') continue;
    std::string_view value = text.size() > name.size() ? text.substr(name.size() + 1) : std::string_view{};
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const ChildStreams& streams, const std::string& folder) {
  const int fds[3] = {streams.input, streams.output, streams.error};
  return wait_for(start_child(program, arguments, fds, folder));
}

int run_program_captured(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildStreams& streams, Captured captured, const OutputSink& sink) {
  Pipe output = captured.output ? Pipe::made() : Pipe{};
  Pipe error = captured.error ? Pipe::made() : Pipe{};
  const int fds[3] = {streams.input, captured.output ? output.writer.get() : streams.output,
                      captured.error ? error.writer.get() : streams.error};
  const pid_t child = start_child(program, arguments, fds);
  output.writer.close();
  error.writer.close();
  std::exception_ptr failure;
  char buffer[4096];
  for (;;) {
    pollfd entries[2] = {{output.reader.get(), POLLIN, 0}, {error.reader.get(), POLLIN, 0}};
    const bool both = entries[0].fd >= 0 && entries[1].fd >= 0;
    if (entries[0].fd < 0 && entries[1].fd < 0) break;
    // One stream alone is read as it comes, with no poll before every read.
    if (both && ::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2 && !failure; ++i) {
      if (entries[i].fd < 0 || (both && entries[i].revents == 0)) continue;
      Pipe& pipe = i == 0 ? output : error;
      const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        pipe.reader.close();
        continue;
      }
      try {
        sink(i == 0 ? ChildStream::Output : ChildStream::Error, std::string_view(buffer, static_cast<std::size_t>(got)));
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) break;
  }
  output.reader.close();
  error.reader.close();
  const int status = wait_for(child);
  if (failure) std::rethrow_exception(failure);
  return status;
}

std::optional<std::string> environment_value(std::string_view name, NameCase match) {
  if (auto exact = find_entry(name, NameCase::Exact)) return exact;
  if (match == NameCase::Exact) return std::nullopt;
  return find_entry(name, NameCase::AnyCase);
}

}  // namespace platform
