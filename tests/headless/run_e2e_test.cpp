// `quorvane run` and `quorvane merge` end to end: the launcher without a terminal (or in a
// pseudo-terminal, where a test types Ctrl-C), with the bundled interpreter and simulators, on
// our own test warriors; the menu's "R" in a pseudo-terminal as the yardstick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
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
#include "common/settings_ini.h"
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

// The settings as test.ini holds them: the defaults but for few rounds, so runs stay short.
struct Settings : test::SettingsIni {
  Settings() { rounds = test::ini_number(20); }
};

std::string settings_text(const Settings& s) { return s.text(); }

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
  s.rounds = test::ini_number(5);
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
        UsageCase{"flag_takes_nothing", {"--self=yes"}, "--self takes no value"},
        UsageCase{"format", {"--format", "csv"}, "--format csv: the format is report or tsv"},
        UsageCase{"format_empty", {"--format="}, "--format : the format is report or tsv"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, HelpListsEveryFlagOnALineOfItsOwn) {
  const e2e::PlainRun run = quorvane({"run", "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* flag : {"--warriors DIR ", "--bench DIR ", "--core-size N ", "--rounds N ", "--sequence SEQ ",
                           "--simulator SIM ", "--self ", "--report FILE ", "--details ", "--continue ", "--jobs N ",
                           "--shard K/N ", "--format FORMAT ", "--quiet ", "--help "}) {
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

// ---- The table for programs: --format tsv -------------------------------------------------

std::vector<std::string> tab_fields(const std::string& line) { return test::split(line, "\t"); }

std::vector<std::string> lf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the last line has no LF";
  return lines;
}

const std::string table_header = "warrior\tscore\tmargin\twins\tlosses\tties\tbattles\trounds";

// A warrior's row worked out afresh from its rows of the details file, by the formula of the
// README: 1.96 * 100 / B * sqrt(sum of the battles' variances of their mean points per round).
struct Expected {
  std::string warrior;
  long long wins = 0, losses = 0, ties = 0, battles = 0, rounds = 0;
  double variance = 0;
  bool margin_known = true;
};

// The placements Permutate deals, from the core size and its distance.
long long placements(long long core_size) {
  const long long distance = core_size == 80 ? 5 : core_size == 8000 ? 100 : 20;
  return 2 * (core_size - 2 * distance + 1);
}

std::vector<Expected> expected_from_details(const std::string& details) {
  std::vector<Expected> warriors;
  const std::vector<std::string> lines = lf_lines(details);
  EXPECT_FALSE(lines.empty());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = tab_fields(lines[i]);
    EXPECT_EQ(f.size(), 11U) << lines[i];
    if (f.size() != 11U) continue;
    if (warriors.empty() || warriors.back().warrior != f[0]) warriors.push_back(Expected{f[0]});
    Expected& w = warriors.back();
    if (f[5].empty()) continue;  // no result: not in the score
    ++w.battles;
    if (f[2].empty()) {
      w.margin_known = false;
      continue;
    }
    const double wins = std::stod(f[2]), losses = std::stod(f[3]), ties = std::stod(f[4]);
    const double n = wins + losses + ties;
    w.wins += std::llround(wins);
    w.losses += std::llround(losses);
    w.ties += std::llround(ties);
    w.rounds += std::llround(n);
    const double points = 3 * wins + ties;
    const double s2 = n > 1 ? (n * (9 * wins + ties) - points * points) / (n * (n - 1)) : 0;
    if (f[9] == "Permutate" && f[10] == "PMARS") {
      const long long all = placements(std::stoll(f[8]));
      const double r = static_cast<double>(std::llround(n) % all);
      if (r > 0 && n < 2) w.margin_known = false;
      w.variance += s2 * r * (static_cast<double>(all) - r) / (n * n * static_cast<double>(all));
    } else {
      if (n < 2) w.margin_known = false;
      w.variance += s2 / n;
    }
  }
  return warriors;
}

// The table against the report (its scores, warriors in its order) and against the details
// file (its counts and margins, worked out here).
void expect_table_of(const std::string& table, const std::string& report, const std::string& details) {
  const std::vector<std::string> rows = lf_lines(table);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], table_header);
  const std::vector<std::string> lines = crlf_lines(report);
  const std::vector<Expected> expected = expected_from_details(details);
  ASSERT_EQ(rows.size(), lines.size() + 1);
  ASSERT_EQ(expected.size(), lines.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.warrior);
    const std::vector<std::string> f = tab_fields(rows[i + 1]);
    ASSERT_EQ(f.size(), 8U) << rows[i + 1];
    EXPECT_EQ(f[0], e.warrior);
    EXPECT_NE(lines[i].find("  " + e.warrior), std::string::npos) << lines[i];
    // The report's score, without the zeros that pad it.
    EXPECT_EQ(std::stod(f[1]), std::stod(lines[i].substr(0, 6)));
    EXPECT_TRUE(f[1].size() < 5 || f[1][0] != '0') << f[1];
    EXPECT_EQ(f[1].substr(f[1].size() - 3, 1), ".");
    if (e.margin_known && e.battles > 0) {
      ASSERT_FALSE(f[2].empty());
      EXPECT_EQ(f[2].substr(f[2].size() - 3, 1), ".") << f[2];
      const double margin = 1.96 * 100 / static_cast<double>(e.battles) * std::sqrt(e.variance);
      EXPECT_NEAR(std::stod(f[2]), margin, 0.0051) << f[2];
    } else {
      EXPECT_EQ(f[2], "");
    }
    EXPECT_EQ(f[3], std::to_string(e.wins));
    EXPECT_EQ(f[4], std::to_string(e.losses));
    EXPECT_EQ(f[5], std::to_string(e.ties));
    EXPECT_EQ(f[6], std::to_string(e.battles));
    EXPECT_EQ(f[7], std::to_string(e.rounds));
  }
}

struct TableCase {
  const char* name;
  std::vector<std::string> flags;
  const char* all_margins;  // what every margin must be, or nullptr
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class Table : public Run, public ::testing::WithParamInterface<TableCase> {};

TEST_P(Table, EachRowIsTheReportsScoreAndTheMarginAndCountsOfTheDetailsFile) {
  const TableCase& c = GetParam();
  write_file(dir / "test.ini", settings_text(Settings{}));
  std::vector<std::string> arguments = {"run", "--format", "tsv", "--details", "--quiet", "--jobs", "1"};
  arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
  const e2e::PlainRun run = quorvane(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  expect_table_of(run.out, read_file(dir / "benchrep.txt"), read_file(dir / "benchrep.txt.tsv"));
  if (c.all_margins != nullptr) {
    const std::vector<std::string> rows = lf_lines(run.out);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(tab_fields(rows[i]).at(2), c.all_margins) << rows[i];
  }
  // No report line on standard output: the table instead.
  EXPECT_EQ(run.out.find("*"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Run, Table,
    ::testing::Values(TableCase{"pmars_fixed", {}, nullptr},
                      TableCase{"pmars_random_self", {"--sequence", "random", "--self", "--rounds", "40"}, nullptr},
                      TableCase{"permutate_partial", {"--sequence", "permutate", "--rounds", "50"}, nullptr},
                      // Every placement once: the score is exact.
                      TableCase{"permutate_whole", {"--sequence", "permutate", "--rounds", "1522"}, "0.00"},
                      TableCase{"exhaust", {"--simulator", "exhaust", "--rounds", "30"}, nullptr},
                      // One round drawn at random tells nothing of the spread.
                      TableCase{"one_round", {"--rounds", "1"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, TheTableOfSeveralJobsIsTheTableOfOne) {
  write_file(dir / "test.ini", settings_text(Settings{}));
  for (const char* sequence : {"fixed", "permutate"}) {
    SCOPED_TRACE(sequence);
    const std::vector<std::string> flags = {"run", "--format", "tsv", "--quiet", "--sequence", sequence, "--rounds", "60"};
    std::vector<std::string> one_flags = flags;
    one_flags.insert(one_flags.end(), {"--jobs", "1", "--report", "one.txt"});
    const e2e::PlainRun one = quorvane(one_flags);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(lf_lines(one.out).size(), 6U) << one.out;
    for (const char* jobs : {"3", "8"}) {
      std::vector<std::string> many_flags = flags;
      many_flags.insert(many_flags.end(), {"--jobs", jobs});
      const e2e::PlainRun many = quorvane(many_flags);
      ASSERT_EQ(many.status, 0) << many.err;
      EXPECT_EQ(many.out, one.out) << "jobs " << jobs;
      // Without --details the run writes no details file, though its workers hand back their rows.
      EXPECT_FALSE(fs::exists(dir / "benchrep.txt.tsv"));
      EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "one.txt"));
    }
  }
}

TEST_F(Run, TheTableLeavesTheReportAndTheDetailsFileAsTheyAre) {
  write_file(dir / "test.ini", settings_text(Settings{}));
  const e2e::PlainRun lines = quorvane({"run", "--details", "--quiet", "--report", "lines.txt"});
  ASSERT_EQ(lines.status, 0) << lines.err;
  const e2e::PlainRun table = quorvane({"run", "--details", "--quiet", "--format=TSV"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "lines.txt"));
  EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), read_file(dir / "lines.txt.tsv"));
  EXPECT_EQ(lines.out, as_output(read_file(dir / "lines.txt")));
  const e2e::PlainRun report = quorvane({"run", "--quiet", "--format", "report", "--report", "again.txt"});
  EXPECT_EQ(report.out, lines.out);
}

TEST_F(Run, ContinuedTheTableHasRowsOnlyForTheWarriorsOfThisRun) {
  Settings s;
  write_file(dir / "test.ini", settings_text(s));
  const e2e::PlainRun whole = quorvane({"run", "--format", "tsv", "--quiet", "--report", "whole.txt"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> all = lf_lines(whole.out);
  ASSERT_EQ(all.size(), 6U);
  // A run stopped after paper.red, the third of dwarf, imp, paper, scanner and stone.
  s.last_warrior = "paper.red";
  write_file(dir / "test.ini", settings_text(s));
  const std::vector<std::string> report = crlf_lines(read_file(dir / "whole.txt"));
  write_file(dir / "benchrep.txt", report[0] + "\r\n" + report[1] + "\r\n" + report[2] + "\r\n");
  const e2e::PlainRun rest = quorvane({"run", "--continue", "--format", "tsv", "--quiet"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(rest.out, all[0] + "\n" + all[4] + "\n" + all[5] + "\n");
  EXPECT_EQ(read_file(dir / "benchrep.txt"), read_file(dir / "whole.txt"));
}

TEST_F(Run, FourShardsMergedGiveTheTableOfOneRun) {
  write_file(dir / "test.ini", settings_text(Settings{}));
  for (const char* sequence : {"random", "permutate"}) {
    SCOPED_TRACE(sequence);
    // Random draws other placements each run: the shards' margins against those of their own
    // battles, and the merged table against the shards'.
    // The flag before the names or after them.
    const bool flag_first = std::string(sequence) == "permutate";
    std::vector<std::string> merge = {"merge"};
    if (flag_first) merge.insert(merge.end(), {"--format", "tsv"});
    merge.emplace_back("out.txt");
    std::string shards_rows;
    for (const char* k : {"2", "4", "1", "3"}) {
      const std::string report = std::string("s") + k + ".txt";
      const e2e::PlainRun shard = quorvane({"run", "--shard", std::string(k) + "/4", "--report", report, "--details",
                                            "--format", "tsv", "--quiet", "--sequence", sequence, "--rounds", "40"});
      ASSERT_EQ(shard.status, 0) << shard.err;
      expect_table_of(shard.out, read_file(dir / report), read_file(dir / (report + ".tsv")));
      merge.push_back(report);
    }
    if (!flag_first) merge.emplace_back("--format=tsv");
    const e2e::PlainRun merged = quorvane(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    expect_table_of(merged.out, read_file(dir / "out.txt"), read_file(dir / "out.txt.tsv"));
    if (std::string(sequence) == "permutate") {
      // The same battles as one run: the same table to the last digit.
      const e2e::PlainRun one = quorvane({"run", "--format", "tsv", "--quiet", "--sequence", sequence, "--rounds", "40",
                                          "--report", "one.txt"});
      ASSERT_EQ(one.status, 0) << one.err;
      EXPECT_EQ(merged.out, one.out);
      EXPECT_EQ(read_file(dir / "out.txt"), read_file(dir / "one.txt"));
    }
  }
}

TEST_F(Merge, TheTableNeedsTheShardsDetailsAndABadFormatIsAUsageError) {
  const e2e::PlainRun run = quorvane({"merge", "--format", "tsv", "out.txt", "s1.txt", "s2.txt", "s3.txt", "s4.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane merge: --format tsv needs the details files for the margins: s1.txt was run without "
                     "--details (run the shards with --details)\n");
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"merge", "--format", "csv", "out.txt", "s1.txt"},
                                              std::vector<std::string>{"merge", "--format=", "out.txt", "s1.txt"},
                                              std::vector<std::string>{"merge", "--format"}}) {
    const e2e::PlainRun usage = quorvane(bad);
    EXPECT_EQ(usage.status, 2) << bad[2];
    EXPECT_NE(usage.err.find("Usage: quorvane merge [--format report|tsv] OUT PART..."), std::string::npos) << usage.err;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
  // Without a table the shards merge as before, and nothing goes to standard output.
  const e2e::PlainRun plain = quorvane({"merge", "--format=report", "out.txt", "s1.txt", "s2.txt", "s3.txt", "s4.txt"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "");
}

}  // namespace
