// `quorvane run` and `quorvane merge` end to end: the launcher without a terminal (or in a
// pseudo-terminal, where a test types Ctrl-C), with the bundled interpreter and simulators, on
// our own test warriors; the menu's "R" in a pseudo-terminal as the yardstick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "pty_screen.h"

namespace {

using test::crlf_lines;
using test::names_in;
using test::read_file;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bin_dir = QUORVANE_BIN_DIR;
const fs::path own_warriors = QUORVANE_TEST_WARRIORS;
constexpr std::chrono::milliseconds run_timeout = 120s;

// A warrior whose every battle ends the same way wherever it is placed: it dies at its first
// step, so that Exhaust, which places at random, gives results a test can compare.
const std::string dies_at_once = ";redcode-94\n;name Dies\n;author Quorvane tests\n;assert 1\n        dat #0, #0\n";

struct Settings {
  std::string warrior_dir = "warriors";
  std::string bench_dir = "bench";
  int core_size = 800;
  int rounds = 20;
  std::string sequence = "Fixed";
  std::string simulator = "PMARS";
  std::string report = "benchrep.txt";
  std::string last_warrior;
  std::string self = "Disabled";
};

std::string settings_text(const Settings& s) {
  return "[Test]\r\n" + s.warrior_dir + "\r\n" + s.bench_dir + "\r\n " + std::to_string(s.core_size) + " \r\n " +
         std::to_string(s.rounds) + " \r\n" + s.sequence + "\r\n" + s.simulator + "\r\n" + s.report + "\r\n" +
         s.last_warrior + "\r\n" + s.self + "\r\n[End]\r\n";
}

// The report's lines as standard output gives them: LF ends.
std::string as_output(const std::string& report) {
  std::string out;
  for (const std::string& line : crlf_lines(report)) out += line + "\n";
  return out;
}

const std::set<std::string> temporary_files = {"results.tmp", "result1.tmp", "warlst.tmp", "benchtmp.bat",
                                               "pmarstmp.bat", "DeleteMe",    ".quorvane.lock"};

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("QUORVANE_DETAILS");
    make_folders(dir.path());
  }

  void TearDown() override {
    if (screen_ && screen_->running()) screen_->send_signal(SIGKILL);
  }

  // The warriors and the bench of a test, in a folder of its own.
  void make_folders(const fs::path& folder) {
    fs::create_directory(folder / "warriors");
    fs::create_directory(folder / "bench");
    for (const char* name : {"dwarf.red", "paper.red", "scanner.red", "stone.red", "imp.red"}) {
      fs::copy_file(own_warriors / name, folder / "warriors" / name);
    }
    for (const char* name : {"stone.red", "vampire.red", "bad_opcode.red"}) {
      fs::copy_file(own_warriors / name, folder / "bench" / name);
    }
  }

  // Warriors that give the same results wherever they are placed.
  void make_placement_free_folders(const fs::path& folder) {
    for (const char* sub : {"warriors", "bench"}) {
      fs::remove_all(folder / sub);
      fs::create_directory(folder / sub);
      fs::copy_file(own_warriors / "imp.red", folder / sub / "imp.red");
      write_file(folder / sub / "dies.red", dies_at_once);
    }
  }

  e2e::PlainRun quorvane(std::vector<std::string> arguments, const fs::path& folder = {}) {
    arguments.insert(arguments.begin(), (bin_dir / "quorvane").string());
    return e2e::run_without_terminal(arguments, folder.empty() ? dir.path() : folder, run_timeout);
  }

  // "R" in the menu, its key wait answered, then "X", which saves the settings.
  void menu_run(const fs::path& folder, bool details) {
    e2e::PtyOptions options;
    options.directory = folder;
    options.unset = {"QUORVANE_DETAILS"};
    std::vector<std::string> argv = {(bin_dir / "quorvane").string()};
    if (details) argv.emplace_back("--details");
    screen_ = std::make_unique<e2e::PtyScreen>(argv, options);
    e2e::PtyScreen& s = *screen_;
    ASSERT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
    s.type("r");
    ASSERT_TRUE(s.wait_for_anywhere("--- press any key ---", run_timeout)) << s.screen_text();
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
    s.type("x");
    EXPECT_EQ(s.wait_exit(), 0);
  }

  void expect_no_temporary_files(const fs::path& folder) const {
    for (const std::string& name : names_in(folder)) {
      EXPECT_EQ(temporary_files.count(name), 0U) << name;
      EXPECT_FALSE(name.starts_with(".quorvane.job")) << name;
    }
  }

  e2e::TempDir dir;
  std::unique_ptr<e2e::PtyScreen> screen_;
};

// ---- The same benchmark as "R" ------------------------------------------------------------

struct SameCase {
  const char* name;
  std::string simulator;
  std::string sequence;
  std::string self;
  bool placement_free;  // Exhaust places at random: warriors whose results do not depend on it
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameAsMenu : public Run, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameAsMenu, ReportDetailsAndTestIniAreByteForByteThoseOfR) {
  const SameCase& c = GetParam();
  const e2e::TempDir menu_dir;
  make_folders(menu_dir.path());
  if (c.placement_free) {
    make_placement_free_folders(dir.path());
    make_placement_free_folders(menu_dir.path());
  }
  Settings s;
  s.simulator = c.simulator;
  s.sequence = c.sequence;
  s.self = c.self;
  s.last_warrior = "an older run's.red";
  write_file(dir / "test.ini", settings_text(s));
  write_file(menu_dir / "test.ini", settings_text(s));

  menu_run(menu_dir.path(), true);
  const e2e::PlainRun run = quorvane({"run", "--details"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string report = read_file(menu_dir / "benchrep.txt");
  ASSERT_EQ(crlf_lines(report).size(), names_in(dir / "warriors").size());
  EXPECT_EQ(read_file(dir / "benchrep.txt"), report);
  EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), read_file(menu_dir / "benchrep.txt.tsv"));
  // The resume position is the one thing the run changed in test.ini, as "X" keeps it.
  EXPECT_EQ(read_file(dir / "test.ini"), read_file(menu_dir / "test.ini"));
  EXPECT_EQ(run.out, as_output(report));
  expect_no_temporary_files(dir.path());
  if (!c.placement_free) {
    // The bench's warrior that does not assemble gives no result: said on standard error, not in the output.
    EXPECT_NE(run.err.find("No result, not counted: dwarf.red against bad_opcode.red\n"), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Run, SameAsMenu,
    ::testing::Values(SameCase{"pmars_fixed", "PMARS", "Fixed", "Disabled", false},
                      SameCase{"pmars_permutate", "PMARS", "Permutate", "Enabled", false},
                      SameCase{"exhaust", "Exhaust", "Random", "Enabled", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Settings from flags, for one run ------------------------------------------------------

TEST_F(Run, FlagsReplaceTestIniForThisRunOnlyAndTheProgressGoesToStandardError) {
  Settings s;
  s.rounds = 5;
  write_file(dir / "test.ini", settings_text(s));
  fs::rename(dir / "warriors", dir / "mine");
  const e2e::PlainRun run = quorvane({"run", "--warriors", "mine", "--rounds=10", "--report", "other.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(dir / "benchrep.txt"));
  EXPECT_EQ(run.out, as_output(read_file(dir / "other.txt")));
  // Only the resume position changed.
  s.last_warrior = "stone.red";
  EXPECT_EQ(read_file(dir / "test.ini"), settings_text(s));
  // Standard error is no terminal: one plain line per warrior, among the simulator's complaints
  // about the bench's warrior that does not assemble.
  std::vector<std::string> progress;
  for (const std::string& line : test::split(run.err, "\n")) {
    if (line.starts_with("warrior ")) progress.push_back(line);
  }
  ASSERT_EQ(progress.size(), 5U) << run.err;
  EXPECT_TRUE(progress[0].starts_with("warrior 1 of 5, ")) << progress[0];
  EXPECT_NE(progress[0].find(" elapsed, about "), std::string::npos) << progress[0];
  EXPECT_NE(progress[0].find(" left"), std::string::npos) << progress[0];
  EXPECT_TRUE(progress[4].starts_with("warrior 5 of 5, ")) << progress[4];
  // Quiet: nothing at all on standard error.
  const e2e::PlainRun quiet = quorvane({"run", "--warriors", "mine", "--rounds=10", "--report", "other.txt", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err.find("warrior "), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.out, run.out);
}

TEST_F(Run, OnATerminalTheProgressIsOneLineRewrittenBelowTheReportLines) {
  e2e::PtyOptions options;
  options.directory = dir.path();
  options.unset = {"QUORVANE_DETAILS"};
  // Standard output and standard error both on the terminal; the assembler's complaints aside.
  fs::remove(dir / "bench" / "bad_opcode.red");
  screen_ = std::make_unique<e2e::PtyScreen>(std::vector<std::string>{(bin_dir / "quorvane").string(), "run"}, options);
  ASSERT_EQ(screen_->wait_exit(run_timeout), 0);
  screen_->pump(100ms);
  const std::vector<std::string> lines = crlf_lines(read_file(dir / "benchrep.txt"));
  ASSERT_EQ(lines.size(), 5U);
  for (int row = 1; row <= 5; ++row) {
    const std::string& line = lines[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(screen_->row_trimmed(row), line.substr(0, line.find_last_not_of(' ') + 1)) << screen_->screen_text();
  }
  EXPECT_TRUE(screen_->row_trimmed(6).starts_with("warrior 5 of 5, ")) << screen_->screen_text();
  EXPECT_TRUE(screen_->row_trimmed(6).ends_with(" elapsed")) << screen_->screen_text();
  EXPECT_EQ(screen_->row_trimmed(7), "") << screen_->screen_text();
  EXPECT_EQ(screen_->mode_differences(), "");
}

TEST_F(Run, SettingsNoFlagCanGiveAWorkerRunOneJobAtATime) {
  // "fixed" is not "Fixed": only an edited test.ini brings it, and the run treats it as the menu
  // does, as no sequence option at all (so placements are drawn at random: warriors whose results
  // do not depend on them).
  make_placement_free_folders(dir.path());
  Settings s;
  s.sequence = "fixed";
  write_file(dir / "test.ini", settings_text(s));
  const e2e::PlainRun one = quorvane({"run", "--jobs", "1", "--report", "one.txt", "--details", "--quiet"});
  ASSERT_EQ(one.status, 0) << one.err;
  const e2e::PlainRun many = quorvane({"run", "--jobs", "4", "--details", "--quiet"});
  EXPECT_EQ(many.status, 0);
  const std::vector<std::string> rows = test::split(read_file(dir / "benchrep.txt.tsv"), "\n");
  ASSERT_GT(rows.size(), 2U);
  EXPECT_TRUE(rows[1].ends_with("\t800\tfixed\tPMARS")) << rows[1];
  EXPECT_NE(many.err.find("quorvane: test.ini holds a setting no flag can give a worker; one job at a time\n"),
            std::string::npos)
      << many.err;
  EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "one.txt"));
}

TEST_F(Run, ExhaustChosenByFlagPlaysRandomAsTheMenuSwitchesIt) {
  make_placement_free_folders(dir.path());
  const e2e::PlainRun run = quorvane({"run", "--simulator", "exhaust", "--details", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = test::split(read_file(dir / "benchrep.txt.tsv"), "\n");
  ASSERT_GT(rows.size(), 2U);
  EXPECT_TRUE(rows[1].ends_with("\t800\tRandom\tExhaust")) << rows[1];
}

// ---- Usage errors: status 2, one line saying why, nothing touched ----------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string says;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public Run, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, StatusTwoWithAClearMessageAndNothingTouched) {
  const UsageCase& c = GetParam();
  write_file(dir / "benchrep.txt", "the last report\r\n");
  write_file(dir / "test.ini", settings_text(Settings{}));
  const std::set<std::string> before = names_in(dir.path());
  std::vector<std::string> arguments = {"run"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const e2e::PlainRun run = quorvane(arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane run: " + c.says +
                         "\nUsage: quorvane run [--warriors DIR] [--bench DIR] [FLAG...]; quorvane run --help lists the flags\n");
  EXPECT_EQ(names_in(dir.path()), before);
  EXPECT_EQ(read_file(dir / "benchrep.txt"), "the last report\r\n");
  EXPECT_EQ(read_file(dir / "test.ini"), settings_text(Settings{}));
}

INSTANTIATE_TEST_SUITE_P(
    Run, Usage,
    ::testing::Values(
        UsageCase{"unknown_flag", {"--fast"}, "unknown argument '--fast'"},
        UsageCase{"missing_value", {"--rounds"}, "--rounds needs a value"},
        UsageCase{"rounds_not_a_number", {"--rounds", "many"}, "--rounds many: the rounds are a whole number of at least 1"},
        UsageCase{"rounds_zero", {"--rounds=0"}, "--rounds 0: the rounds are a whole number of at least 1"},
        UsageCase{"rounds_fraction", {"--rounds", "2.5"}, "--rounds 2.5: the rounds are a whole number of at least 1"},
        UsageCase{"core_size", {"--core-size", "900"}, "--core-size 900: the core size is 80, 800 or 8000"},
        UsageCase{"sequence", {"--sequence", "sorted"}, "--sequence sorted: the sequence is fixed, random or permutate"},
        UsageCase{"simulator", {"--simulator", "cdb"}, "--simulator cdb: the simulator is pmars or exhaust"},
        UsageCase{"exhaust_fixed", {"--simulator", "exhaust", "--sequence", "fixed"},
                  "--sequence fixed: Exhaust plays random battles only"},
        UsageCase{"empty_folder", {"--warriors", "  "}, "--warriors needs a folder name"},
        UsageCase{"reserved_report", {"--report", "RESULTS.TMP"},
                  "--report RESULTS.TMP: the name is reserved for a temporary file of the run"},
        UsageCase{"jobs_zero", {"--jobs", "0"}, "--jobs 0: out of range"},
        UsageCase{"shard_form", {"--shard", "2"}, "--shard 2: a shard is K/N, the K-th of N slices"},
        UsageCase{"shard_past_its_count", {"--shard", "5/4"}, "--shard 5/4: K is at most N"},
        UsageCase{"flag_takes_nothing", {"--self=yes"}, "--self takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, HelpListsEveryFlagOnALineOfItsOwn) {
  const e2e::PlainRun run = quorvane({"run", "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* flag : {"--warriors DIR ", "--bench DIR ", "--core-size N ", "--rounds N ", "--sequence SEQ ",
                           "--simulator SIM ", "--self ", "--report FILE ", "--details ", "--continue ", "--jobs N ",
                           "--shard K/N ", "--quiet ", "--help "}) {
    EXPECT_NE(run.out.find("\n  " + std::string(flag)), std::string::npos) << flag;
  }
  EXPECT_FALSE(fs::exists(dir / "test.ini"));
}

// ---- Failures: status 1, named in words, nothing lost -------------------------------------

TEST_F(Run, AMissingWarriorFolderIsNamedAndTheReportStays) {
  write_file(dir / "benchrep.txt", "the last report\r\n");
  const e2e::PlainRun run = quorvane({"run", "--warriors", "nosuch"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error 53: the warrior directory nosuch was not found\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dir / "benchrep.txt"), "the last report\r\n");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "warriors"}));
}

TEST_F(Run, AFolderWithoutWarriorsAndAMissingBenchAreNamed) {
  fs::create_directory(dir / "none");
  EXPECT_EQ(quorvane({"run", "--warriors", "none"}).err, "Error 53: the warrior directory none holds no .red file\n");
  EXPECT_EQ(quorvane({"run", "--bench", "gone"}).err, "Error 53: the bench directory gone was not found\n");
  EXPECT_EQ(quorvane({"run", "--bench", "none"}).err, "Error 53: the bench directory none holds no .red file\n");
  // Against itself a warrior needs no bench.
  EXPECT_EQ(quorvane({"run", "--bench", "none", "--self", "--quiet"}).status, 0);
}

TEST_F(Run, AReadOnlyReportIsNamedAndStaysAsItWas) {
  write_file(dir / "benchrep.txt", "the last report\r\n");
  ::chmod((dir / "benchrep.txt").c_str(), 0444);
  write_file(dir / "test.ini", settings_text(Settings{}));
  const e2e::PlainRun run = quorvane({"run"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error 75: the report file benchrep.txt cannot be written (path or file access error)\n");
  EXPECT_EQ(read_file(dir / "benchrep.txt"), "the last report\r\n");
  EXPECT_EQ(read_file(dir / "test.ini"), settings_text(Settings{}));
  expect_no_temporary_files(dir.path());
}

TEST_F(Run, AFailurePartWayKeepsTheFinishedLinesAndTheResumePosition) {
  // A warrior that does not assemble gives no battle at all: its points over no battles fail
  // the run as they fail "R", with 11. It comes last in the list.
  fs::copy_file(own_warriors / "bad_opcode.red", dir / "warriors" / "zz_bad.red");
  write_file(dir / "test.ini", settings_text(Settings{}));
  const e2e::PlainRun run = quorvane({"run", "--quiet"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("Error 11: division by zero, while benchmarking zz_bad.red\n")) << run.err;
  EXPECT_EQ(crlf_lines(read_file(dir / "benchrep.txt")).size(), 5U);
  EXPECT_EQ(run.out, as_output(read_file(dir / "benchrep.txt")));
  expect_no_temporary_files(dir.path());
  Settings kept;
  kept.last_warrior = "stone.red";
  EXPECT_EQ(read_file(dir / "test.ini"), settings_text(kept));
}

// ---- Stopping and going on ----------------------------------------------------------------

class Stopping : public Run {
 protected:
  // The stop comes while scanner.red, the fourth warrior, is under way: a "pmars.exe" ahead of
  // the bundled one on PATH holds its first battle until the test lets it go on (or a signal
  // ends it), and runs the bundled simulator for everything else.
  void SetUp() override {
    Run::SetUp();
    write_file(dir / "test.ini", settings_text(Settings{}));
    whole = quorvane({"run", "--report", "whole.txt", "--details", "--quiet", "--jobs", "1"}, dir.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    write_file(dir / "test.ini", settings_text(Settings{}));
    fs::create_directory(gate.path() / "bin");
    const fs::path fake = gate.path() / "bin" / "pmars.exe";
    // Only the first battle is held: the interpreter goes on with the warrior's other battles
    // after a Ctrl-C ends one.
    const std::string held = (gate / "held").string();
    const std::string open = (gate / "open").string();
    write_file(fake, "#!/bin/sh\ncase \"$*\" in *scanner.red*)\n  if [ ! -e '" + held + "' ]; then\n    : > '" + held +
                         "'\n    trap 'exit 130' INT TERM\n    while [ ! -e '" + open + "' ]; do sleep 0.02; done\n  fi ;;\nesac\nexec '" +
                         (bin_dir / "pmars.exe").string() + "' \"$@\"\n");
    fs::permissions(fake, fs::perms::owner_all);
  }

  void open_gate() { write_file(gate / "open", ""); }

  // The run in a terminal; `stop` is sent once the three warriors before scanner.red show and
  // its first battle is held.
  void run_and_stop(const std::function<void(e2e::PtyScreen&)>& stop, std::vector<std::string> flags = {"--jobs", "1"}) {
    e2e::PtyOptions options;
    options.directory = dir.path();
    options.stderr_to_pipe = true;
    options.unset = {"QUORVANE_DETAILS"};
    options.environment = {"PATH=" + (gate.path() / "bin").string() + ":" + std::getenv("PATH")};
    std::vector<std::string> argv = {(bin_dir / "quorvane").string(), "run", "--details"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    screen_ = std::make_unique<e2e::PtyScreen>(argv, options);
    ASSERT_TRUE(screen_->wait_for_text(3, "paper.red", run_timeout)) << screen_->screen_text() << screen_->stderr_text();
    ASSERT_TRUE(screen_->wait_until([&] { return fs::exists(gate / "held"); }, run_timeout));
    stop(*screen_);
    status = screen_->wait_exit(run_timeout);
    err = screen_->stderr_text();
  }

  void expect_continue_completes_the_run(std::vector<std::string> flags = {"--jobs", "1"}) {
    const std::vector<std::string> kept = crlf_lines(read_file(dir / "benchrep.txt"));
    const std::vector<std::string> all = crlf_lines(read_file(dir / "whole.txt"));
    ASSERT_EQ(kept.size(), finished);
    EXPECT_EQ(kept, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(finished)));
    // test.ini names the last finished warrior.
    EXPECT_EQ(crlf_lines(read_file(dir / "test.ini"))[8], kept.back().substr(8, kept.back().find(' ', 8) - 8));
    expect_no_temporary_files(dir.path());
    flags.insert(flags.begin(), {"run", "--continue", "--details", "--quiet"});
    const e2e::PlainRun rest = quorvane(flags);
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "whole.txt"));
    EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), read_file(dir / "whole.txt.tsv"));
    // A run that had finished has nothing left to continue.
    const e2e::PlainRun again = quorvane({"run", "--continue"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "quorvane: nothing to continue: every warrior of the list was benchmarked\n");
    EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "whole.txt"));
  }

  e2e::TempDir gate;
  e2e::PlainRun whole;
  std::optional<int> status;
  std::string err;
  std::size_t finished = 3;  // the warriors a stop keeps: those before scanner.red
};

TEST_F(Stopping, CtrlCKeepsEveryFinishedWarriorAndContinueGoesOn) {
  // Ctrl-C in a terminal in its usual mode: SIGINT to the run and to the battles under way.
  run_and_stop([](e2e::PtyScreen& s) { s.type("\x03"); });
  EXPECT_EQ(status, 130);
  EXPECT_NE(err.find("quorvane: stopped after paper.red; quorvane run --continue goes on\n"), std::string::npos) << err;
  expect_continue_completes_the_run();
}

TEST_F(Stopping, TerminateSignalToTheRunAloneStopsItToo) {
  // The battles under way go on to their end, but the stop may have come before some of them:
  // the warrior is run again.
  run_and_stop([&](e2e::PtyScreen& s) {
    s.send_signal(SIGTERM);
    open_gate();
  });
  EXPECT_EQ(status, 130);
  expect_continue_completes_the_run();
}

TEST_F(Stopping, CtrlCWithSeveralJobsKeepsTheFinishedWarriorsInOrder) {
  // Two jobs: scanner is held with stone beside it; stone may finish, but only the warriors
  // before the one the stop cut short count.
  run_and_stop([](e2e::PtyScreen& s) { s.type("\x03"); }, {"--jobs", "2"});
  EXPECT_EQ(status, 130);
  expect_continue_completes_the_run({"--jobs", "2"});
}

TEST_F(Stopping, DeletingTheSentinelStopsAfterTheWarriorUnderWay) {
  run_and_stop([&](e2e::PtyScreen&) {
    fs::remove(dir / "DeleteMe");
    open_gate();
  });
  EXPECT_EQ(status, 130);
  finished = 4;
  expect_continue_completes_the_run();
}

// ---- All cores ----------------------------------------------------------------------------

TEST_F(Run, SeveralJobsGiveTheReportOfOneInTheWarriorsOrder) {
  write_file(dir / "test.ini", settings_text(Settings{}));
  const e2e::PlainRun one = quorvane({"run", "--jobs", "1", "--details", "--report", "one.txt", "--quiet"});
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* jobs : {"2", "4", "9"}) {
    SCOPED_TRACE(jobs);
    const e2e::PlainRun many = quorvane({"run", "--jobs", jobs, "--details", "--quiet"});
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "one.txt"));
    EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), read_file(dir / "one.txt.tsv"));
    EXPECT_EQ(many.out, one.out);
    EXPECT_NE(many.err.find("No result, not counted: dwarf.red against bad_opcode.red\n"), std::string::npos) << many.err;
    expect_no_temporary_files(dir.path());
  }
}

// ---- Many machines ------------------------------------------------------------------------

bool have_parallel() { return std::system("command -v parallel > /dev/null 2>&1") == 0; }

TEST_F(Run, FourShardsThroughGnuParallelMergeIntoTheReportOfOneRun) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (tools/install-deps installs it)";
  const e2e::PlainRun one = quorvane({"run", "--details", "--report", "one.txt", "--quiet"});
  ASSERT_EQ(one.status, 0) << one.err;
  // Each shard in a folder of its own, as on a host of its own.
  const std::string command = "parallel --halt now,fail=1 'mkdir -p shard{} && cd shard{} && " +
                              (bin_dir / "quorvane").string() +
                              " run --warriors ../warriors --bench ../bench --details --shard {}/4 --quiet "
                              "> /dev/null' ::: 1 2 3 4";
  const e2e::PlainRun shards = e2e::run_without_terminal({"/bin/sh", "-c", command}, dir.path(), run_timeout);
  ASSERT_EQ(shards.status, 0) << shards.err;
  const e2e::PlainRun merged = quorvane({"merge", "benchrep.txt", "shard1/benchrep.txt", "shard2/benchrep.txt",
                                         "shard3/benchrep.txt", "shard4/benchrep.txt"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "one.txt"));
  EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), read_file(dir / "one.txt.tsv"));
}

class Merge : public Run {
 protected:
  // Shards 1 to 3 of 4 in this folder, under names of their own.
  void SetUp() override {
    Run::SetUp();
    for (const char* k : {"1", "2", "3", "4"}) {
      const e2e::PlainRun shard = quorvane({"run", "--shard", std::string(k) + "/4", "--report", std::string("s") + k + ".txt", "--quiet"});
      ASSERT_EQ(shard.status, 0) << shard.err;
    }
  }

  void expect_refused(const std::vector<std::string>& parts, const std::string& says) {
    std::vector<std::string> arguments = {"merge", "out.txt"};
    arguments.insert(arguments.end(), parts.begin(), parts.end());
    const e2e::PlainRun run = quorvane(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvane merge: " + says + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
};

TEST_F(Run, MoreShardsThanWarriorsLeaveSomeEmptyAndStillMerge) {
  const e2e::PlainRun one = quorvane({"run", "--report", "one.txt", "--quiet"});
  std::vector<std::string> arguments = {"merge", "out.txt"};
  for (int k = 1; k <= 7; ++k) {
    const std::string report = "s" + std::to_string(k) + ".txt";
    const e2e::PlainRun shard = quorvane({"run", "--shard", std::to_string(k) + "/7", "--report", report, "--quiet"});
    EXPECT_EQ(shard.status, 0) << shard.err;
    arguments.push_back(report);
  }
  // Five warriors in seven slices: the fourth and the seventh are empty.
  EXPECT_EQ(read_file(dir / "s4.txt"), "");
  EXPECT_EQ(read_file(dir / "s7.txt"), "");
  EXPECT_EQ(quorvane(arguments).status, 0);
  EXPECT_EQ(read_file(dir / "out.txt"), read_file(dir / "one.txt"));
  expect_no_temporary_files(dir.path());
}

TEST_F(Merge, ShardsInAnyOrderGiveTheListsOrder) {
  const e2e::PlainRun one = quorvane({"run", "--report", "one.txt", "--quiet"});
  const e2e::PlainRun run = quorvane({"merge", "out.txt", "s3.txt", "s1.txt", "s4.txt", "s2.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "out.txt"), read_file(dir / "one.txt"));
  EXPECT_FALSE(fs::exists(dir / "out.txt.tsv"));
}

TEST_F(Merge, RefusesAMissingADuplicatedAndAMismatchedShard) {
  expect_refused({"s1.txt", "s2.txt", "s4.txt"}, "shard 3 of 4 is missing");
  expect_refused({"s1.txt", "s2.txt", "s2.txt", "s4.txt"}, "s2.txt and s2.txt are both shard 2 of 4");
  expect_refused({"s1.txt", "s2.txt", "s3.txt", "s4.txt", "nosuch.txt"},
                 "nosuch.txt is no shard's report: nosuch.txt.shard is missing");
  ASSERT_EQ(quorvane({"run", "--shard", "3/4", "--report", "s3.txt", "--rounds", "30", "--quiet"}).status, 0);
  expect_refused({"s1.txt", "s2.txt", "s3.txt", "s4.txt"}, "s3.txt does not match s1.txt: rounds 30, not 200");
  ASSERT_EQ(quorvane({"run", "--shard", "3/5", "--report", "s3.txt", "--quiet"}).status, 0);
  expect_refused({"s1.txt", "s2.txt", "s3.txt", "s4.txt"}, "s3.txt is shard 3 of 5, s1.txt one of 4");
}

TEST_F(Merge, RefusesAShardThatDidNotFinish) {
  const std::vector<std::string> lines = crlf_lines(read_file(dir / "s2.txt"));
  ASSERT_EQ(lines.size(), 1U);
  write_file(dir / "s2.txt", "");
  expect_refused({"s1.txt", "s2.txt", "s3.txt", "s4.txt"},
                 "s2.txt holds 0 of its 1 warriors: shard 2/4 did not finish (quorvane run --continue with the same "
                 "flags goes on)");
}

}  // namespace
