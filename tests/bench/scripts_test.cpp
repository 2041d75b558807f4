/*
 * Checks the texts that the benchmark hands to other programs: the simulator's command line, the
 * two batch files and the command that lists the warriors. The first suite composes command lines
 * from settings alone, while the second runs build_scripts in a scratch folder. There COMSPEC
 * points at a recording script, so nothing is benchmarked and the folder listing is not made.
 * Limits are derived from the same settings before each call, and results are compared byte for
 * byte, blanks and line ends included.
 */
#include "bench/bench.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"

namespace {

using test::crlf;
using test::failure_of;
using test::read_file;
using test::write_file;
using test::InMenuFolder;

// ---- The simulator command line ---------------------------------------------------------

struct CommandCase {
  const char* what;
  const char* simulator;
  const char* sequence;
  bench::Num core_size;
  bench::Num rounds;
  // Ends in a blank, because the batch file puts "%2 %3" straight after it.
  std::string expected;
};

// What a failing case shows for its parameter.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }

// No scratch folder is needed, as composing the line is tested through its return value alone.
class SimulatorCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SimulatorCommand, IsComposedFromTheSettings) {
  // This suite does not derive from InMenuFolder, so it installs the general handler itself.
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const CommandCase& c = GetParam();
  settings::Settings s;
  s.simulator = c.simulator;
  s.battle_sequence = c.sequence;
  s.core_size = c.core_size;
  s.rounds = c.rounds;
  EXPECT_EQ(bench::simulator_command(s, settings::derive_limits(s)), c.expected) << c.what;
}

// Core sizes 80, 800 and 8000 each have limits of their own: -d is 5, 20 and 100, and -l repeats
// that number for PMARS. Size 500 keeps its own -s but takes -p, -c and -d from 800. Fixed gives
// -f, Permutate gives -P and Random neither. Rounds print in short form, so 2.5 stays "2.5" and
// ten million becomes "1E+7".
INSTANTIATE_TEST_SUITE_P(
    Scripts, SimulatorCommand,
    ::testing::Values(
        CommandCase{"defaults", "PMARS", "Fixed", 800, 200, "pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 "},
        CommandCase{"exhaust at 8000", "Exhaust", "Random", 8000, 250,
                    "exhaust.exe -s 8000 -p 8000 -c 80000 -d 100 -r 250 -b "},
        CommandCase{"core 80", "PMARS", "Random", 80, 200, "pmars.exe -s 80 -p 80 -c 800 -d 5 -r 200 -b -l 5 "},
        CommandCase{"permutate at 8000", "PMARS", "Permutate", 8000, 15602,
                    "pmars.exe -P -s 8000 -p 8000 -c 80000 -d 100 -r 15602 -b -l 100 "},
        CommandCase{"fractional rounds", "PMARS", "Random", 800, 2.5F, "pmars.exe -s 800 -p 800 -c 8000 -d 20 -r 2.5 -b -l 20 "},
        CommandCase{"exhaust ignores the sequence", "Exhaust", "Fixed", 800, 200,
                    "exhaust.exe -s 800 -p 800 -c 8000 -d 20 -r 200 -b "},
        CommandCase{"exhaust ignores permutate", "Exhaust", "Permutate", 80, 10, "exhaust.exe -s 80 -p 80 -c 800 -d 5 -r 10 -b "},
        CommandCase{"an odd core size gets the 800 limits", "PMARS", "Fixed", 500, 1E7F,
                    "pmars.exe -f -s 500 -p 800 -c 8000 -d 20 -r 1E+7 -b -l 20 "},
        // Only "PMARS" exactly is PMARS: anything else gets the other program and no options of PMARS.
        CommandCase{"lower-case pmars", "pmars", "Fixed", 800, 200, "exhaust.exe -s 800 -p 800 -c 8000 -d 20 -r 200 -b "}));

// ---- The batch files and the warrior list -----------------------------------------------

// COMSPEC names a script that only records the line it is given, so the test sees exactly
// what build_scripts hands the interpreter.
class BuildScripts : public InMenuFolder {
 protected:
  void SetUp() override {
    InMenuFolder::SetUp();
    // printf repeats its format for each argument, so every argument gets a line of its own. One
    // line in the log therefore means one start with the whole command as a single argument.
    write_file("recorder.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> interpreter.log\n");
    std::filesystem::permissions("recorder.sh", std::filesystem::perms::owner_all);
    const char* old = std::getenv("COMSPEC");
    // Copied at once, since the setenv below may invalidate the pointer getenv gave.
    if (old != nullptr) old_comspec_ = old;
    // The path is absolute and taken from the current folder, so InMenuFolder::SetUp must have
    // entered the scratch folder before.
    setenv("COMSPEC", (std::filesystem::current_path() / "recorder.sh").c_str(), 1);
  }
  void TearDown() override {
    setenv("COMSPEC", old_comspec_.c_str(), 1);
    InMenuFolder::TearDown();
  }

  // Returns what the recorder logged; the batch files stay in the current folder for the test to
  // read.
  static std::string build(const settings::Settings& s) {
    bench::build_scripts(s, settings::derive_limits(s));
    return read_file("interpreter.log");
  }

 private:
  std::string old_comspec_;
};


TEST_F(BuildScripts, DefaultsWritePmarsWrapperBenchBatchAndListTheWarriors) {
  const settings::Settings s;
  EXPECT_EQ(build(s), "/C dir /-p /on /b warriors\\*.red > warlst.tmp\n");
  EXPECT_EQ(read_file("pmarstmp.bat"), crlf({"@echo off", "%comspec% /c benchtmp.bat %1 < nul > nul"}));
  // The batch calls itself. Started with imp.red, it clears the results and calls itself once per
  // opponent as "Process imp.red bench\x.red"; the second line then jumps to :Process, where %2 is
  // the warrior and %3 the opponent.
  EXPECT_EQ(read_file("benchtmp.bat"),
            crlf({"@echo off", "if .%1==.Process goto %1", "if exist results.tmp del results.tmp",
                  "for %%a in (bench\\*.red) do call %0 Process %1 %%a", "goto End", ":Process",
                  "echo Opponent: %3>>results.tmp",
                  "pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 %2 %3 >>results.tmp", ":End"}));
}

// The tenth line is "call %0 Process %1 %1", which makes the warrior both %2 and %3 and so its own
// opponent.
TEST_F(BuildScripts, ExhaustWithSelfBattlesWritesTenLinesAndNoWrapper) {
  // A wrapper left by an earlier PMARS run is neither rewritten nor removed.
  write_file("pmarstmp.bat", "stale");
  settings::Settings s;
  s.simulator = "Exhaust";
  s.battle_sequence = "Random";
  s.battle_self = "Enabled";
  s.core_size = 8000;
  s.rounds = 250;
  s.warrior_dir = "games\\new";
  s.bench_dir = "games\\bench\\";  // a trailing separator doubles
  EXPECT_EQ(build(s), "/C dir /-p /on /b games\\new\\*.red > warlst.tmp\n");
  EXPECT_EQ(read_file("pmarstmp.bat"), "stale");
  EXPECT_EQ(read_file("benchtmp.bat"),
            crlf({"@echo off", "if .%1==.Process goto %1", "if exist results.tmp del results.tmp",
                  "for %%a in (games\\bench\\\\*.red) do call %0 Process %1 %%a", "call %0 Process %1 %1",
                  "goto End", ":Process", "echo Opponent: %3>>results.tmp",
                  "exhaust.exe -s 8000 -p 8000 -c 80000 -d 100 -r 250 -b %2 %3 >>results.tmp",
                  ":End"}));
}

TEST_F(BuildScripts, FolderNamesThatCouldBeSyntaxAreQuoted) {
  settings::Settings s;
  s.warrior_dir = "my warriors";
  s.bench_dir = "a|b>c%path%";
  // The quotes enclose folder and mask together, as the blank would otherwise split the name in
  // two.
  EXPECT_EQ(build(s), "/C dir /-p /on /b \"my warriors\\*.red\" > warlst.tmp\n");
  const std::string batch = read_file("benchtmp.bat");
  // With a CR LF on both sides the search matches only the complete line.
  EXPECT_NE(batch.find("\r\nfor %%a in (\"a|b>c%path%\\*.red\") do call %0 Process %1 %%a\r\n"), std::string::npos)
      << batch;
}

TEST_F(BuildScripts, WithoutAnInterpreterFailsWithFive) {
  // TearDown sets COMSPEC again, so the removal does not need undoing here.
  unsetenv("COMSPEC");
  const settings::Settings s;
  EXPECT_EQ(failure_of([&] { bench::build_scripts(s, settings::derive_limits(s)); }), 5);
}

}  // namespace
