// "R", "C", "V" and "S" end to end: the launcher in a pseudo-terminal read through libvterm,
// with the bundled interpreter and simulator on our own test warriors (and on third-party ones
// where ../shared lies beside the checkout).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/launcher_pty.h"
#include "common/settings_ini.h"
#include "pty_screen.h"
#include "report_score.h"

namespace {

using e2e::score_text;
using test::crlf_lines;
using test::names_in;
using test::read_file;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bin_dir = QUORVANE_BIN_DIR;
const fs::path own_warriors = QUORVANE_TEST_WARRIORS;
const fs::path shared_warriors = fs::path(QUORVANE_SHARED_DIR) / "warriors";

// The settings as "test.ini" holds them; the defaults but for few rounds, so runs stay short.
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

// What the simulator prints when run by hand.
std::string run_by_hand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

class Bench : public test::LauncherFixture<> {
 protected:
  // One of our test warriors, under a name of our choosing.
  void add_warrior(const std::string& folder, const std::string& file, const std::string& as = "") {
    copy_warrior(own_warriors / file, folder, as);
  }

  void copy_warrior(const fs::path& from, const std::string& folder, const std::string& as = "") {
    fs::copy_file(from, dir / folder / (as.empty() ? from.filename().string() : as));
  }

  void write_settings(const Settings& s) {
    test::write_settings_ini(dir.path(), {s.warrior_dir, s.bench_dir, test::ini_number(s.core_size),
                                          test::ini_number(s.rounds), s.sequence, s.simulator, s.report, s.last_warrior,
                                          s.self});
  }

  // A setting wider than the screen wraps its menu row, which moves the rows below it down.
  e2e::PtyScreen& start(int exit_row = 17) { return start_launcher({}, {}, exit_row); }

  // The row that shows text, 0 when none does.
  int row_of(const std::string& text) const { return screen_->row_of(text); }

  bool wait_for_anywhere(const std::string& text, std::chrono::milliseconds timeout = 20000ms) {
    return screen_->wait_for_anywhere(text, timeout);
  }

  // Runs a command key to its final key wait, checks the header and returns the rows between
  // the header and "--- press any key ---".
  std::vector<std::string> run_to_key_wait(const std::string& keys) {
    e2e::PtyScreen& s = *screen_;
    s.type(keys);
    EXPECT_TRUE(wait_for_anywhere("--- press any key ---")) << s.screen_text();
    EXPECT_EQ(s.row_trimmed(1), "");
    EXPECT_EQ(s.row_trimmed(2), "To quit press Q or delete the DeleteMe file");
    EXPECT_EQ(s.row_trimmed(3), "Benchmarking...");
    EXPECT_EQ(s.row_trimmed(4), "");
    std::vector<std::string> rows;
    for (int row = 5; row < row_of("--- press any key ---"); ++row) rows.push_back(s.row_trimmed(row));
    return rows;
  }

  // The menu may still stand above the key prompt ("Can't continue."), so the prompt has to go.
  void back_to_menu(int exit_row = 17) {
    screen_->type(" ");
    EXPECT_TRUE(screen_->wait_until(
        [&] { return row_of("--- press any key ---") == 0 && screen_->row_trimmed(exit_row) == "   [X] Exit"; }))
        << screen_->screen_text();
  }

  std::vector<std::string> report() const { return crlf_lines(read_file(dir / "benchrep.txt")); }

  // The files a finished run leaves: the folders, the report and whatever was there before.
  void expect_no_temporary_files() const {
    for (const char* name : {"results.tmp", "result1.tmp", "warlst.tmp", "benchtmp.bat", "pmarstmp.bat", "DeleteMe",
                             "viewtmp.bat", "sortdrep.tmp"}) {
      EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
  }

  // The score text of a warrior's line as the simulator gives it by hand, battle by battle.
  std::string pmars_score_by_hand(const std::string& warrior, int rounds) const {
    long double points = 0;
    int battles = 0;
    for (const std::string& opponent : names_in(dir / "bench")) {
      const std::string out = run_by_hand((bin_dir / "pmars.exe").string() + " -f -s 800 -p 800 -c 8000 -d 20 -r " +
                                          std::to_string(rounds) + " -b -l 20 '" + (dir / "warriors" / warrior).string() +
                                          "' '" + (dir / "bench" / opponent).string() + "' 2>/dev/null");
      const std::size_t at = out.find(" scores ");
      if (at == std::string::npos) return "no result for " + opponent;
      points += std::stold(out.substr(at + 8));
      ++battles;
    }
    return score_text(points, battles, rounds);
  }

};

// In the order "dir /on" lists them.
const std::vector<std::string> tiny_warriors = {"dwarf.red", "paper.red", "scanner.red"};
const std::vector<std::string> tiny_bench = {"stone.red", "vampire.red"};

class RealBench : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    for (const std::string& name : tiny_warriors) add_warrior("warriors", name);
    for (const std::string& name : tiny_bench) add_warrior("bench", name);
    write_settings(Settings{});
  }
};

// ---- "R" --------------------------------------------------------------------------------

TEST_F(RealBench, RunWritesOneLinePerWarriorInListOrderWithTheScoresOfTheSimulator) {
  start();
  const std::vector<std::string> shown = run_to_key_wait("r");
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), tiny_warriors.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(tiny_warriors[i]);
    EXPECT_EQ(lines[i].substr(0, 6), pmars_score_by_hand(tiny_warriors[i], 20));
    EXPECT_EQ(lines[i].substr(6, 15), "  " + (tiny_warriors[i] + "             ").substr(0, 13));
    // The stars start in column 23, one for every five points.
    const int stars = static_cast<int>(std::stof(lines[i].substr(0, 6)) / 5);
    EXPECT_EQ(lines[i].substr(21), " " + std::string(static_cast<std::size_t>(stars), '*'));
  }
  // The screen shows the same lines (none of them is wider than the screen here).
  std::vector<std::string> trimmed;
  for (const std::string& line : lines) trimmed.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  EXPECT_EQ(shown, trimmed);
  back_to_menu();
  expect_no_temporary_files();
}

TEST_F(RealBench, QDuringAWarriorStopsAfterItButNotWhenAnotherKeyFollows) {
  e2e::PtyScreen& s = start();
  // The menu takes the "r"; the "q" waits in the buffer until the first warrior is done.
  EXPECT_EQ(run_to_key_wait("rq").size(), 1U);
  EXPECT_EQ(report().size(), 1U);
  back_to_menu();
  expect_no_temporary_files();
  // Only the last key counts: "q" and then "x" lets the run go on to the end.
  EXPECT_EQ(run_to_key_wait("rqx").size(), 3U);
  EXPECT_EQ(report().size(), 3U);
  back_to_menu();
  EXPECT_TRUE(s.running());
}

TEST_F(RealBench, ContinueGoesOnAfterTheLastFinishedWarriorAndAppends) {
  start();
  run_to_key_wait("r");
  const std::vector<std::string> whole_run = report();
  back_to_menu();

  run_to_key_wait("rq");
  back_to_menu();
  ASSERT_EQ(report().size(), 1U);
  // "C" starts with the second warrior; the fixed series makes its results repeatable.
  const std::vector<std::string> shown = run_to_key_wait("c");
  EXPECT_EQ(shown.size(), 2U);
  EXPECT_EQ(report(), whole_run);
  back_to_menu();
  expect_no_temporary_files();
}

// A report whose last line lacks its line end (cut by hand, or by a full disk) gets one
// before "C" appends, so each warrior keeps a line of its own.
TEST_F(RealBench, ContinueStartsALineOfItsOwnAfterAnUnfinishedOne) {
  Settings settings;
  settings.last_warrior = "dwarf.red";
  write_settings(settings);
  const std::string first = "050.00  dwarf.red     **********";
  write_file(dir / "benchrep.txt", first);
  start();
  EXPECT_EQ(run_to_key_wait("c").size(), 2U);
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), 3U) << read_file(dir / "benchrep.txt");
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1].substr(6, 15), "  paper.red    ");
  EXPECT_EQ(lines[2].substr(6, 15), "  scanner.red  ");
  back_to_menu();
}

TEST_F(RealBench, ContinueAfterAWholeRunOrAChangedListCannotContinue) {
  e2e::PtyScreen& s = start();
  run_to_key_wait("r");
  back_to_menu();
  const std::string whole_run = read_file(dir / "benchrep.txt");

  s.type("c");
  EXPECT_TRUE(wait_for_anywhere("--- press any key ---")) << s.screen_text();
  // Written below the menu, which stays on the screen.
  EXPECT_EQ(s.row_trimmed(17), "   [X] Exit");
  EXPECT_EQ(s.row_trimmed(19), "Can't continue.");
  EXPECT_EQ(s.row_trimmed(20), "--- press any key ---");
  EXPECT_EQ(read_file(dir / "benchrep.txt"), whole_run);
  back_to_menu();
  expect_no_temporary_files();

  run_to_key_wait("rq");
  back_to_menu();
  fs::remove(dir / "warriors" / tiny_warriors[0]);
  s.type("c");
  // The clean-up is done once the key prompt shows; the menu still stands above it until then.
  EXPECT_TRUE(wait_for_anywhere("--- press any key ---")) << s.screen_text();
  EXPECT_NE(row_of("Can't continue."), 0) << s.screen_text();
  back_to_menu();
  expect_no_temporary_files();
}

TEST_F(RealBench, ContinueWithNothingToContinueOnlyRedrawsTheMenu) {
  e2e::PtyScreen& s = start();
  const std::set<std::string> before = names_in(dir.path());
  // A key that is no command redraws as well: after it, the "c" has been handled.
  s.type("c?");
  s.pump(300ms);
  EXPECT_EQ(s.row_trimmed(17), "   [X] Exit");
  EXPECT_EQ(row_of("Can't continue."), 0);
  EXPECT_EQ(row_of("Benchmarking..."), 0);
  EXPECT_EQ(names_in(dir.path()), before);
}

TEST_F(RealBench, DeletingTheSentinelStopsAfterTheCurrentWarrior) {
  // A simulator in the current folder comes before the bundled one; this one deletes the
  // sentinel while the first warrior's battles run.
  write_file(dir / "pmars.exe", "#!/bin/sh\nrm -f DeleteMe\nprintf 'Tested by A scores 7\\r\\nOther by B scores 3\\r\\n'\n");
  fs::permissions(dir / "pmars.exe", fs::perms::owner_all);
  start();
  const std::vector<std::string> shown = run_to_key_wait("r");
  ASSERT_EQ(shown.size(), 1U);
  // 7 points a battle at 20 rounds is 35 at 100.
  EXPECT_EQ(report(), std::vector<std::string>{"035.00  dwarf.red     *******"});
  back_to_menu();
  expect_no_temporary_files();
}

// ---- Simulators and self battles --------------------------------------------------------

// Warriors whose results do not depend on where they are placed: an imp never dies, a lone
// DAT dies at once. So Exhaust's random placements give fixed scores too.
class FixedOutcome : public Bench, public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
 protected:
  void SetUp() override {
    Bench::SetUp();
    write_file(dir / "warriors" / "dead.red", ";redcode-94\n;name Dead\n;assert 1\n        dat 0, 0\n");
    write_file(dir / "warriors" / "imp.red", ";redcode-94\n;name Imp\n;assert 1\n        mov.i 0, 1\n");
    write_file(dir / "bench" / "imp.red", ";redcode-94\n;name Imp\n;assert 1\n        mov.i 0, 1\n");
  }
};

TEST_P(FixedOutcome, ScoresOfBothSimulatorsWithAndWithoutSelfBattles) {
  Settings s;
  s.simulator = std::get<0>(GetParam());
  s.sequence = s.simulator == "PMARS" ? "Fixed" : "Random";
  s.self = std::get<1>(GetParam());
  write_settings(s);
  start();
  run_to_key_wait("r");
  // dead against imp loses every round; imp against imp ties every round (1 point of 3).
  // Against itself, dead wins the rounds in which its copy moves first and dies, every other
  // round as the first mover alternates; imp ties again.
  if (s.self == "Enabled") {
    EXPECT_EQ(report(), (std::vector<std::string>{"075.00  dead.red      ***************",
                                                  "100.00  imp.red       ********************"}));
  } else {
    EXPECT_EQ(report(), (std::vector<std::string>{"000.00  dead.red      ",
                                                  "100.00  imp.red       ********************"}));
  }
  back_to_menu();
  expect_no_temporary_files();
}

INSTANTIATE_TEST_SUITE_P(Bench, FixedOutcome,
                         ::testing::Combine(::testing::Values("PMARS", "Exhaust"), ::testing::Values("Disabled", "Enabled")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "Self" + std::get<1>(info.param);
                         });

// ---- Names that could be read as syntax -------------------------------------------------

TEST_F(Bench, HostileWarriorNamesAreListedFoughtAndReportedUnderTheirOwnNames) {
  const std::vector<std::string> names = {"%path%.red", "100%.red", "a|b.red", "my warrior.red", "x>y.red"};
  for (std::size_t i = 0; i < names.size(); ++i) add_warrior("warriors", tiny_warriors[i % 3], names[i]);
  for (const std::string& name : tiny_bench) add_warrior("bench", name);
  write_settings(Settings{});
  const std::set<std::string> warriors_before = names_in(dir / "warriors");
  start();
  run_to_key_wait("r");
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(lines[i].substr(8, 13), (names[i] + "             ").substr(0, 13));
    EXPECT_EQ(lines[i].substr(0, 6), pmars_score_by_hand(names[i], 20));
  }
  back_to_menu();
  expect_no_temporary_files();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "test.ini", "warriors"}));
  EXPECT_EQ(names_in(dir / "warriors"), warriors_before);
}

// Names that no DOS program could open as the file they name (device names, whatever the
// extension; a backslash, which splits the name), and a pipe that would block whoever opens
// it: the run leaves them out of the warriors and of the bench, and goes on with the others.
TEST_F(Bench, NamesNobodyCouldOpenAreLeftOutOfWarriorsAndBench) {
  const std::string imp = ";redcode-94\n;name Imp\n;assert 1\n        mov.i 0, 1\n";
  write_file(dir / "warriors" / "dead.red", ";redcode-94\n;name Dead\n;assert 1\n        dat 0, 0\n");
  write_file(dir / "warriors" / "imp.red", imp);
  write_file(dir / "bench" / "imp.red", imp);
  for (const char* folder : {"warriors", "bench"}) {
    for (const char* name : {"con.red", "nul.red", "aux.red", "prn.red", "com1.red", "lpt1.red", "NUL.x.red", "m\\n.red"}) {
      write_file(dir / folder / name, imp);
    }
    ASSERT_EQ(::mkfifo((dir / folder / "pipe.red").c_str(), 0600), 0);
  }
  write_settings(Settings{});
  e2e::PtyScreen& s = start();
  s.type("r");
  ASSERT_TRUE(wait_for_anywhere("--- press any key ---")) << s.screen_text();
  // Dead loses every round against the imp, the imp ties every one; no battle was left out or
  // added.
  EXPECT_EQ(report(), (std::vector<std::string>{"000.00  dead.red      ", "100.00  imp.red       ********************"}));
  EXPECT_EQ(row_of("Error"), 0) << s.screen_text();
  // The interpreter's messages are lines of their own on the run screen, below what was there
  // and above each warrior's report line, which stays whole.
  const int dead_row = row_of("000.00  dead.red");
  const int imp_row = row_of("100.00  imp.red");
  ASSERT_NE(dead_row, 0) << s.screen_text();
  ASSERT_GT(imp_row, dead_row) << s.screen_text();
  EXPECT_EQ(s.row_trimmed(dead_row), "000.00  dead.red") << s.screen_text();
  EXPECT_EQ(s.row_trimmed(imp_row), "100.00  imp.red       ********************") << s.screen_text();
  EXPECT_NE(s.row_trimmed(imp_row - 1).find("; left out"), std::string::npos) << s.screen_text();
  back_to_menu();
  expect_no_temporary_files();
}

// A long warrior folder and a long warrior name make command lines far beyond what a DOS
// command tail holds; each must reach the interpreter whole, or another command runs.
TEST_F(Bench, LongFolderAndWarriorNamesRunWhole) {
  const std::string folder = "warriors_" + std::string(81, 'f');
  const std::string long_name = "imp" + std::string(96, 'x') + ".red";
  ASSERT_EQ(long_name.size(), 103U);
  const std::string imp = ";redcode-94\n;name Imp\n;assert 1\n        mov.i 0, 1\n";
  fs::create_directory(dir / folder);
  write_file(dir / folder / "dead.red", ";redcode-94\n;name Dead\n;assert 1\n        dat 0, 0\n");
  write_file(dir / folder / long_name, imp);
  write_file(dir / "bench" / "imp.red", imp);
  Settings settings;
  settings.warrior_dir = folder;
  write_settings(settings);
  e2e::PtyScreen& s = start(18);
  s.type("r");
  ASSERT_TRUE(wait_for_anywhere("--- press any key ---")) << s.screen_text();
  EXPECT_EQ(report(), (std::vector<std::string>{"000.00  dead.red      ", "100.00  impxxxxxxxxxx ********************"}));
  EXPECT_EQ(row_of("Error"), 0) << s.screen_text();
  EXPECT_EQ(s.row_trimmed(5), "000.00  dead.red") << s.screen_text();
  EXPECT_EQ(s.row_trimmed(6), "100.00  impxxxxxxxxxx ********************") << s.screen_text();
  back_to_menu(18);
  expect_no_temporary_files();
}

// ---- Failures ---------------------------------------------------------------------------

struct MissingNeed {
  const char* what;
  Settings settings;
  const char* error;
};

// What a failing case shows for its parameter.
void PrintTo(const MissingNeed& c, std::ostream* os) { *os << c.what; }

class MissingNeeds : public Bench, public ::testing::WithParamInterface<MissingNeed> {};

// What "R" needs is checked before it empties the previous report: a run that cannot go on
// ends with its code, status 1, and the last report as it was.
TEST_P(MissingNeeds, EndWithTheirCodeAndKeepTheLastReport) {
  const MissingNeed& c = GetParam();
  add_warrior("warriors", tiny_warriors[0]);
  add_warrior("bench", tiny_bench[0]);
  if (c.settings.warrior_dir == "empty") fs::create_directory(dir / "empty");
  const std::string previous = "100.00  dwarf.red     ********************\r\n";
  write_file(dir / c.settings.report, previous);
  if (c.settings.report == "readonly.txt") fs::permissions(dir / c.settings.report, fs::perms::owner_read);
  write_settings(c.settings);
  e2e::PtyScreen& s = start();
  s.type("r");
  EXPECT_TRUE(wait_for_anywhere(c.error)) << s.screen_text();
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_EQ(read_file(dir / c.settings.report), previous);
  EXPECT_FALSE(fs::exists(dir / "DeleteMe")) << "the run did not start";
}

Settings with_warriors(std::string folder) {
  Settings s;
  s.warrior_dir = std::move(folder);
  return s;
}

Settings with_bench(std::string bench) {
  Settings s;
  s.bench_dir = std::move(bench);
  return s;
}

Settings with_report(std::string report, std::string last_warrior = "") {
  Settings s;
  s.report = std::move(report);
  s.last_warrior = std::move(last_warrior);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Bench, MissingNeeds,
    ::testing::Values(MissingNeed{"missing warrior folder", with_warriors("nowhere"), "Error 53"},
                      MissingNeed{"empty warrior folder", with_warriors("empty"), "Error 53"},
                      MissingNeed{"missing bench folder", with_bench("nowhere"), "Error 53"},
                      MissingNeed{"read-only report", with_report("readonly.txt"), "Error 75"}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

struct BadInput {
  const char* what;
  Settings settings;
  const char* keys;
  std::string error;           // the line the screen shows
  std::size_t report_lines;    // lines of finished warriors in the report
};

// What a failing case shows for its parameter.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class BadInputs : public RealBench, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, EndWithTheirCodeAndReportOnlyFinishedWarriors) {
  // A warrior that does not assemble sorts after the good ones.
  add_warrior("warriors", "bad_opcode.red", "zz_bad.red");
  const BadInput& c = GetParam();
  write_settings(c.settings);
  e2e::PtyScreen& s = start();
  s.type(c.keys);
  EXPECT_TRUE(wait_for_anywhere(c.error)) << s.screen_text();
  EXPECT_EQ(s.wait_exit(20000ms), 1);
  if (fs::exists(dir / c.settings.report)) {
    const std::vector<std::string> lines = report();
    EXPECT_EQ(lines.size(), c.report_lines);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(8, 13), (tiny_warriors[i] + "             ").substr(0, 13));
  } else {
    EXPECT_EQ(c.report_lines, 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bench, BadInputs,
    ::testing::Values(
        // The simulator prints no result for it: no battle counted, division by zero.
        BadInput{"warrior that does not assemble", Settings{}, "r", "Error 11", 3},
        // No bench warrior and no self battle: the batch file makes no results.
        BadInput{"missing bench folder", with_bench("nowhere"), "r", "Error 53", 0},
        BadInput{"report in a missing folder", with_report("nowhere\\benchrep.txt"), "r", "Error 76", 0},
        // A device takes no appending.
        BadInput{"device as the report to continue", with_report("NULL:", "dwarf.red"), "c", "Error 54", 0}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(RealBench, ReportOnTheNullDeviceRunsAndWritesNoFile) {
  write_settings(with_report("NUL"));
  start();
  EXPECT_EQ(run_to_key_wait("r").size(), 3U);
  back_to_menu();
  expect_no_temporary_files();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "test.ini", "warriors"}));
}

// ---- Third-party warriors ----------------------------------------------------------------

// Real tiny-hill warriors as players write them, where ../shared lies beside the checkout.
class ThirdPartyBench : public Bench {
 protected:
  void SetUp() override {
    if (!fs::is_directory(shared_warriors / "tiny"))
      GTEST_SKIP() << "no " << shared_warriors.string() << " beside the checkout: the third-party warriors' run is skipped";
    Bench::SetUp();
    for (const std::string& name : warriors) copy_warrior(shared_warriors / "tiny" / name, "warriors");
    for (const char* name : {"betadine.red", "clock12.red"}) copy_warrior(shared_warriors / "tiny" / name, "bench");
    write_settings(Settings{});
  }

  const std::vector<std::string> warriors = {"3pc.red", "ak47t.red", "barbariant3.red"};
};

TEST_F(ThirdPartyBench, RunGivesTheScoresOfTheSimulatorByHand) {
  start();
  EXPECT_EQ(run_to_key_wait("r").size(), 3U);
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), 3U);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(warriors[i]);
    EXPECT_EQ(lines[i].substr(0, 6), pmars_score_by_hand(warriors[i], 20));
  }
  back_to_menu();
  expect_no_temporary_files();
}

// ---- "V" and "S" ------------------------------------------------------------------------

TEST_F(Bench, ViewBeforeAnyRunShowsOnlyTheMessageAndWaitsSilently) {
  e2e::PtyScreen& s = start();
  s.type("v");
  EXPECT_TRUE(s.wait_until([&] { return row_of("[X] Exit") == 0; })) << s.screen_text();
  s.pump(300ms);
  // Whatever "type" says about the missing file; no menu and no prompt.
  EXPECT_EQ(row_of("Quorvane"), 0) << s.screen_text();
  EXPECT_EQ(row_of("press"), 0) << s.screen_text();
  EXPECT_TRUE(fs::exists(dir / "viewtmp.bat"));
  s.type(" ");
  EXPECT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
  EXPECT_FALSE(fs::exists(dir / "viewtmp.bat"));
}

TEST_F(Bench, ViewShowsTheReportAndSortedViewOrdersItByScore) {
  const std::string lines = "090.10  b.red         ******************\r\n"
                            "162.50  a.red         ********************************\r\n"
                            "005.00  c.red         *\r\n";
  write_file(dir / "benchrep.txt", lines);
  e2e::PtyScreen& s = start();

  s.type("v");
  // The rows come as the pager writes them: the last one is there once all are.
  EXPECT_TRUE(s.wait_for_row(3, "005.00  c.red         *")) << s.screen_text();
  EXPECT_EQ(s.row_trimmed(1), "090.10  b.red         ******************");
  EXPECT_EQ(s.row_trimmed(2), "162.50  a.red         ********************************");
  s.type(" ");
  EXPECT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();

  s.type("s");
  EXPECT_TRUE(s.wait_for_row(3, "005.00  c.red         *")) << s.screen_text();
  EXPECT_EQ(s.row_trimmed(1), "162.50  a.red         ********************************");
  EXPECT_EQ(s.row_trimmed(2), "090.10  b.red         ******************");
  EXPECT_EQ(s.row_trimmed(4), "");
  s.type(" ");
  EXPECT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();

  EXPECT_EQ(read_file(dir / "benchrep.txt"), lines);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "warriors"}));
}

// A settings file can hold an empty report name; the sorted view must still end on one key.
TEST_F(Bench, SortedViewOfAnEmptyReportNameDoesNotWaitForTheKeyboard) {
  Settings settings;
  settings.report = "";
  write_settings(settings);
  e2e::PtyScreen& s = start();
  s.type("s");
  EXPECT_TRUE(s.wait_until([&] { return row_of("[X] Exit") == 0 && fs::exists(dir / "viewtmp.bat"); }))
      << s.screen_text();
  s.type(" ");
  EXPECT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "test.ini", "warriors"}));
}

}  // namespace
