// What the two command-line faces share: their exit statuses, their rule for a number, the
// steps from warrior files to a battle's result, and the program around a face.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "mars.h"

namespace quorvane::mars {

enum class ExitStatus : int {
  Done = 0,
  OutOfMemory = 1,  // while assembling or setting up the core
  BadUsage = 2,     // the command line, under the usage text
  BadWarrior = 3,   // a warrior that does not assemble or cannot be read
  OutputLost = 74,  // the results could not be written (a full disk, a closed pipe): EX_IOERR
};

// A command line a face refuses; the message goes out under the face's usage text.
struct UsageError {
  std::string message;
};

// A step below that failed, once it has written its message.
struct StepFailure {
  ExitStatus status = ExitStatus::Done;
};

// A number on the command line: decimal digits only, within [low, high].
enum class NumberFault { None, NotDigits, OutOfRange };
struct Decimal {
  long value = 0;
  NumberFault fault = NumberFault::None;
};
Decimal readDecimal(std::string_view text, long low, long high);

// What a warrior file named "-" is.
enum class Dash { StandardInput, FileName };

Warrior assembleWarrior(const std::string& file, const Settings& settings, Dash dash, Text& err);
// The battle's team, started before its warriors are assembled so that its threads come up
// meanwhile; none when there is no room for it (the battle then tries again, and says so).
std::unique_ptr<Team> startTeam(const Settings& settings, std::size_t warriors, const BattleOptions& options,
                                TeamMemory memory);
// Plays on the team when there is one.
BattleResult fightBattle(const Settings& settings, std::span<const Warrior> warriors, const BattleOptions& options,
                         Team* team, Text& err);

// Runs a face's steps and returns its exit status; a UsageError is written here, under usage.
int runFace(std::string_view usage, Text& err, const std::function<void()>& steps);

using Face = int (*)(std::span<const std::string> args, Text& out, Text& err, TeamMemory memory);
// The program around a face: its arguments in, its output out as DOS text.
int faceMain(int argc, char** argv, Face face);

}  // namespace quorvane::mars
