// A child starts with the signal dispositions a fresh program expects, whatever its parent
// caught, ignored or blocked: no handler of the parent's runs in it, before its exec or after.
#include "platform/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

constexpr int handler_ran = 42;

void exit_from_handler(int) { ::_exit(handler_ran); }

enum class Set { Caught, Ignored };

struct Reset {
  const char* name;
  int signal_number;
  Set set;
  int killed_by;  // 0: the signal does nothing and the child goes on to exit 0
};

// What a signal does in a child once the child's reset has run, the signal blocked until then
// as it is between vfork and exec.
class ChildReset : public testing::TestWithParam<Reset> {};

TEST_P(ChildReset, SignalActsAsItsDefault) {
  const Reset& c = GetParam();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = c.set == Set::Caught ? exit_from_handler : SIG_IGN;
    platform::set_signal_action(c.signal_number, &action);
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::raise(c.signal_number);  // pending while blocked
    platform::default_signals_for_child();
    ::raise(c.signal_number);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (c.killed_by != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.killed_by);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the parent's handler ran in the child";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, ChildReset,
    testing::Values(Reset{"CaughtUser1", SIGUSR1, Set::Caught, SIGUSR1},
                    Reset{"CaughtTerm", SIGTERM, Set::Caught, SIGTERM},
                    Reset{"CaughtInterrupt", SIGINT, Set::Caught, SIGINT},
                    // Ignored by default: caught, it must go back to doing nothing.
                    Reset{"CaughtResize", SIGWINCH, Set::Caught, 0},
                    Reset{"IgnoredPipe", SIGPIPE, Set::Ignored, SIGPIPE},
                    Reset{"IgnoredHangup", SIGHUP, Set::Ignored, SIGHUP},
                    // A signal no fresh program expects at its default stays ignored, as exec keeps it.
                    Reset{"IgnoredUser2", SIGUSR2, Set::Ignored, 0}),
    [](const testing::TestParamInfo<Reset>& info) { return std::string(info.param.name); });

// The command under /bin/sh, started with fork and exec (popen's spawn leaves the C library's
// own signals ignored in the shell), its output read to the end.
std::string run(const std::string& command, int& status) {
  std::string out;
  int ends[2];
  if (::pipe(ends) != 0) return out;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  if (child < 0 || ::waitpid(child, &status, 0) != child) status = -1;
  return out;
}

std::uint64_t status_mask(const std::string& text, const std::string& field) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << field << " not in the child's status:\n" << text;
  return ~std::uint64_t{0};
}

constexpr std::uint64_t bit(int signal_number) { return std::uint64_t{1} << (signal_number - 1); }

struct Started {
  const char* name;
  const char* before;  // the shell's setup before the parent starts: ignores it inherits
  const char* parent;  // the parent's own dispositions
  std::uint64_t ignored;
};

// What a program started by a parent with dispositions of its own finds at its start.
class StartedChild : public testing::TestWithParam<Started> {};

TEST_P(StartedChild, FindsTheDefaults) {
  const Started& c = GetParam();
  int status = -1;
  const std::string text = run(std::string(c.before) + " exec " SIGNAL_PARENT_PATH " " + c.parent +
                                   " -- /bin/cat /proc/self/status",
                               status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(status_mask(text, "SigIgn"), c.ignored);
  EXPECT_EQ(status_mask(text, "SigBlk"), 0u);
  EXPECT_EQ(status_mask(text, "SigCgt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Parents, StartedChild,
    testing::Values(
        Started{"Plain", "", "", 0},
        Started{"CatchesAndIgnores", "", "catch=15 catch=10 catch=28 ignore=13 ignore=1", 0},
        Started{"BlocksSignals", "", "block=10 block=2 block=15", 0},
        Started{"InheritedIgnores", "trap '' INT QUIT TSTP;", "", 0},
        Started{"IgnoresWhatAChildKeeps", "trap '' USR1;", "ignore=12 ignore=13", bit(SIGUSR1) | bit(SIGUSR2)}),
    [](const testing::TestParamInfo<Started>& info) { return std::string(info.param.name); });

struct Sent {
  const char* name;
  const char* before;
  const char* parent;
  int signal_number;
};

// A signal the child sends itself once it runs ends it as the signal's default does.
class SignalAfterStart : public testing::TestWithParam<Sent> {};

TEST_P(SignalAfterStart, EndsTheChild) {
  const Sent& c = GetParam();
  int status = -1;
  const std::string script = "kill -" + std::to_string(c.signal_number) + " $$; exit 3";
  run(std::string(c.before) + " exec " SIGNAL_PARENT_PATH " " + c.parent + " -- /bin/sh -c '" + script + "'",
      status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
}

INSTANTIATE_TEST_SUITE_P(Parents, SignalAfterStart,
                         testing::Values(Sent{"IgnoredTerm", "", "ignore=15", SIGTERM},
                                         Sent{"IgnoredPipe", "", "ignore=13", SIGPIPE},
                                         Sent{"InheritedInterrupt", "trap '' INT;", "", SIGINT},
                                         Sent{"InheritedHangupCaught", "trap '' HUP;", "catch=1", SIGHUP},
                                         Sent{"CaughtUser1", "", "catch=10", SIGUSR1}),
                         [](const testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

}  // namespace
