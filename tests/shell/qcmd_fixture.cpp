/*
 * Runs qcmd as a child process and collects its exit status and both output streams through
 * temporary files. The fixture prepares what the child inherits: SetUp changes the current folder
 * and the environment, and run_qcmd hands both on across fork and execve. Records reach
 * simulator_calls through the log that FAKE_SIM_LOG names, so SetUp has to come first. Folder and
 * environment belong to the whole process, so tests sharing one process cannot overlap.
 */
#include "qcmd_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace shell_test {
namespace {

// Far beyond what any of these runs needs; only a run that hangs reaches it.
constexpr auto hang_limit = std::chrono::seconds(60);

}  // namespace

RunResult run_qcmd(const std::vector<std::string>& arguments) {
  // The pid, taken before the fork, keeps test processes running side by side apart; runs within
  // one process reuse the names.
  const std::filesystem::path out_file = std::filesystem::temp_directory_path() / ("qcmd-out-" + std::to_string(::getpid()));
  const std::filesystem::path err_file = out_file.string() + ".err";
  std::vector<std::string> words{QCMD_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, which must not change until execve has used
  // them.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // An empty file, not NUL: a test can then tell NUL given by a redirection from this.
    const int null = ::open(err_file.c_str(), O_RDONLY | O_CREAT, 0644);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  RunResult run;
  const auto limit = std::chrono::steady_clock::now() + hang_limit;
  int status = 0;
  // WNOHANG returns 0 while the child still runs, so the loop can watch the clock between short
  // sleeps.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal, as after the kill above, gives -1; a failed execve shows as 127.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return run;
}

RunResult run_line(std::string_view line) { return run_qcmd({"/C " + std::string(line)}); }

std::vector<std::vector<std::string>> simulator_calls() {
  std::vector<std::vector<std::string>> calls;
  std::istringstream log(read_file(std::getenv("FAKE_SIM_LOG")));
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      // At the last field tab is npos and substr stops at the line's end: "a\t\tb" gives "a", ""
      // and "b".
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    calls.push_back(fields);
  }
  return calls;
}

void QcmdTest::SetUp() {
  root_ = scratch_.emplace().path();
  work_ = root_ / "work";
  bin_ = root_ / "bin";
  std::filesystem::create_directories(work_);
  std::filesystem::create_directories(bin_);
  old_directory_ = std::filesystem::current_path();
  std::filesystem::current_path(work_);
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  old_path_ = path != nullptr ? path : "/usr/bin:/bin";
  ::setenv("PATH", (old_path_ + ":" + bin_.string()).c_str(), 1);
  ::setenv("COMSPEC", QCMD_PATH, 1);
  ::setenv("FAKE_SIM_LOG", (root_ / "calls.log").c_str(), 1);
  ::unsetenv("FAKE_SIM_WAIT");
}

void QcmdTest::TearDown() {
  std::filesystem::current_path(old_directory_);
  ::setenv("PATH", old_path_.c_str(), 1);
  scratch_.reset();
}

void QcmdTest::fresh_work() {
  // Steps out first, since the process would otherwise stay in the deleted folder, not the new one
  // of that name.
  std::filesystem::current_path(root_);
  std::filesystem::remove_all(work_);
  std::filesystem::create_directories(work_);
  std::filesystem::current_path(work_);
}

void QcmdTest::make(const std::string& name, std::string_view bytes) { write_file(work_ / name, bytes); }

void QcmdTest::install_simulator(const std::string& name) {
  std::filesystem::create_symlink(FAKE_SIMULATOR_PATH, bin_ / name);
}

}  // namespace shell_test
