#include "faces.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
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

Warrior assembleStandardInput(const Settings& settings) {
  std::string text;
  try {
    text = readInputStream(std::cin, "standard input");
  } catch (const InputFileError& e) {
    throw AssemblyError(e.what());
  }
  return assemble(text, "standard input", settings);
}

}  // namespace

Decimal readDecimal(std::string_view text, long low, long high) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {0, NumberFault::NotDigits};
  long value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc{} || value < low || value > high) return {0, NumberFault::OutOfRange};
  return {value, NumberFault::None};
}

Warrior assembleWarrior(const std::string& file, const Settings& settings, Dash dash, std::ostream& err) {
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

BattleResult fightBattle(const Settings& settings, std::span<const Warrior> warriors, const BattleOptions& options,
                         std::ostream& err) {
  try {
    return Mars(settings).fight(warriors, options);
  } catch (const std::bad_alloc&) {
    err << "Out of memory for a core of " << settings.coreSize << " and " << settings.maxProcesses << " processes\n";
    throw StepFailure{ExitStatus::OutOfMemory};
  }
}

int runFace(std::string_view usage, std::ostream& err, const std::function<void()>& steps) {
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
  std::ostringstream out;
  const int status = face(args, out, std::cerr);
  // Results that did not all reach their file must not pass for whole ones: a write that
  // failed, or a close that reports one (some file systems do only then), ends the program
  // with a status of its own.
  errno = 0;
  std::cout << dosText(out.str()) << std::flush;
  const bool written = static_cast<bool>(std::cout);
  const int writeError = errno;
  errno = 0;
  // The descriptor alone is closed: the stream stays, empty, for the flush at exit.
  const bool closed = written && ::close(STDOUT_FILENO) == 0;
  if (!written || !closed) {
    const int error = !written ? writeError : errno;
    std::cerr << (argc > 0 ? argv[0] : "mars") << ": cannot write the results"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
    return static_cast<int>(ExitStatus::OutputLost);
  }
  return status;
}

}  // namespace quorvane::mars
