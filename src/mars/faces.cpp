#include "faces.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

namespace quorvane::mars {

namespace {

// What a face prints goes out as a DOS program's text does: every line ends in CR LF. The
// benchmark reads the simulator's output with DOS's line rule, in which only a CR ends a
// line, so a bare LF would run a battle's two result lines together.
std::string dosText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// All of the text, however the descriptor takes it; the cause when the descriptor refuses
// it, 0 when all of it went.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Warrior assembleStandardInput(const Settings& settings) {
  std::string text;
  try {
    text = readInputDescriptor(STDIN_FILENO, "standard input");
  } catch (const InputFileError& e) {
    throw AssemblyError(e.what());
  }
  return assemble(text, "standard input", settings);
}

}  // namespace

Text& Text::operator<<(std::string_view s) {
  text_ += s;
  if (descriptor_ >= 0) writeAll(descriptor_, s);
  return *this;
}

Decimal readDecimal(std::string_view text, long low, long high) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {0, NumberFault::NotDigits};
  long value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc{} || value < low || value > high) return {0, NumberFault::OutOfRange};
  return {value, NumberFault::None};
}

Warrior assembleWarrior(const std::string& file, const Settings& settings, Dash dash, Text& err) {
  try {
    if (dash == Dash::StandardInput && file == "-") return assembleStandardInput(settings);
    return assembleFile(file, settings);
  } catch (const AssemblyError& e) {
    err << e.what();
    throw StepFailure{ExitStatus::BadWarrior};
  } catch (const std::bad_alloc&) {
    err << file << ": error: out of memory while assembling\n";
    throw StepFailure{ExitStatus::OutOfMemory};
  }
}

std::unique_ptr<Team> startTeam(const Settings& settings, std::size_t warriors, const BattleOptions& options,
                                TeamMemory memory) {
  try {
    return std::make_unique<Team>(settings, warriors, options, memory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BattleResult fightBattle(const Settings& settings, std::span<const Warrior> warriors, const BattleOptions& options,
                         Team* team, Text& err) {
  try {
    const Mars mars(settings);
    return team ? mars.fight(warriors, options, *team) : mars.fight(warriors, options);
  } catch (const std::bad_alloc&) {
    err << "Out of memory for a core of " << settings.coreSize << " and " << settings.maxProcesses << " processes\n";
    throw StepFailure{ExitStatus::OutOfMemory};
  }
}

int runFace(std::string_view usage, Text& err, const std::function<void()>& steps) {
  try {
    steps();
  } catch (const UsageError& e) {
    err << usage << e.message << '\n';
    return static_cast<int>(ExitStatus::BadUsage);
  } catch (const StepFailure& failure) {
    return static_cast<int>(failure.status);
  }
  return static_cast<int>(ExitStatus::Done);
}

int faceMain(int argc, char** argv, Face face) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  Text out;
  Text err(STDERR_FILENO);
  const int status = face(args, out, err, TeamMemory::LeftToExit);
  // Results that did not all reach their file must not pass for whole ones: a write that
  // failed, or a close that reports one (some file systems do only then), ends the program
  // with a status of its own.
  int error = writeAll(STDOUT_FILENO, dosText(out.str()));
  if (error == 0 && ::close(STDOUT_FILENO) != 0) error = errno;
  if (error != 0) {
    err << (argc > 0 ? argv[0] : "mars") << ": cannot write the results: " << std::strerror(error) << '\n';
    return static_cast<int>(ExitStatus::OutputLost);
  }
  return status;
}

}  // namespace quorvane::mars
