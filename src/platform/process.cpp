#include "process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "dos_error.h"
#include "dos_names.h"

extern char** environ;

namespace platform {
namespace {

// posix_spawn's own resources, released on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void stream(int from, int to) {
    if (from == inherit_stream || from == to) return;
    ::posix_spawn_file_actions_adddup2(&actions_, from, to);
  }

  // A child starts with the signals a fresh program expects: none blocked, and SIGPIPE and
  // the keyboard signals at their defaults even where this process ignores them.
  void default_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
      sigaddset(&defaults, signal);
    }
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  void folder(const std::string& path) {
    if (!path.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, path.c_str());
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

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
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  setup.stream(streams.input, STDIN_FILENO);
  setup.stream(streams.output, STDOUT_FILENO);
  setup.stream(streams.error, STDERR_FILENO);
  setup.default_signals();
  setup.folder(folder);

  // glibc's posix_spawn uses vfork semantics and reports a failed exec as its result, so a
  // program that is not there is a DOS error here rather than a child that exits 127.
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (failed != 0) throw_errno(failed == ENOTDIR ? ENOENT : failed);
  return wait_for(child);
}

std::optional<std::string> environment_value(std::string_view name, NameCase match) {
  if (auto exact = find_entry(name, NameCase::Exact)) return exact;
  if (match == NameCase::Exact) return std::nullopt;
  return find_entry(name, NameCase::AnyCase);
}

}  // namespace platform
