// Runs that meet other runs, odd names and odd files: the launcher in a pseudo-terminal, with
// a stand-in simulator in the current folder, so that nothing here needs real warriors.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/settings_ini.h"
#include "pty_screen.h"

namespace {

using test::names_in;
using test::read_file;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bin_dir = QUORVANE_BIN_DIR;

// The text is returned rather than written, so a test can store it under test.ini with any report
// name, even one the menu would refuse or one that holds a NUL byte. The 20 rounds matter to the
// expected scores: 7 points at 20 rounds scale by 100 / 20 to 35.
std::string settings_file(const std::string& report, const std::string& last_warrior = "") {
  test::SettingsIni ini;
  ini.rounds = test::ini_number(20);
  ini.report = report;
  ini.last_warrior = last_warrior;
  return ini.text();
}

// One instance of the program in the fixture's folder.
class Instance {
 public:
  // The program starts at once with the folder as its current directory, so test.ini and the
  // warrior folders must already be there when an Instance is made.
  explicit Instance(const fs::path& folder) {
    e2e::PtyOptions options;
    options.directory = folder;
    screen = std::make_unique<e2e::PtyScreen>(std::vector<std::string>{(bin_dir / "quorvane").string()}, options);
  }
  // This body runs before the screen member is destroyed, so the process id can still be read
  // here. A program that has already ended is left alone, since its group number may no longer
  // belong to it.
  ~Instance() {
    // The whole process group: the interpreter and the simulator below the program too.
    if (screen->running()) ::kill(-screen->pid(), SIGKILL);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Rows count from 1, and 0 means that the text is nowhere on the screen.
  int row_of(const std::string& text) const { return screen->row_of(text); }
  bool wait_for_anywhere(const std::string& text, std::chrono::milliseconds timeout = 20000ms) {
    return screen->wait_for_anywhere(text, timeout);
  }
  // The Exit row alone is not enough: a message written below the menu leaves it standing on row
  // 17. Only when the key prompt has gone as well does the next key reach the menu instead of
  // dismissing the message.
  bool wait_for_menu() { return screen->wait_until([&] { return screen->row_trimmed(17) == "   [X] Exit" && row_of("press any key") == 0; }); }

  std::unique_ptr<e2e::PtyScreen> screen;
};

// Each test gets a new temporary folder with one warrior, one bench opponent and a settings file.
// An Instance made inside a test body is destroyed before the fixture, so its processes are killed
// before the folder goes.
class Neighbours : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "warriors");
    fs::create_directory(dir / "bench");
    write_file(dir / "warriors" / "imp.red", ";name Imp\n        mov 0, 1\n");
    write_file(dir / "bench" / "dwarf.red", ";name Dwarf\n        add #4, 3\n        mov 2, @2\n        jmp -2\n        dat #0, #0\n");
    write_file(dir / "test.ini", settings_file("benchrep.txt"));
  }

  // A simulator in the current folder comes before the bundled one. This one gives 7 points
  // to the warrior under test, once the file "go" is there.
  void install_waiting_simulator() {
    // The script ignores its arguments and talks to the test through two files. It creates
    // "started" when a battle begins, then polls for "go" every 0.02 seconds. A test that writes
    // "go" beforehand gets its result at once; one that holds it back keeps the battle open as
    // long as it needs.
    write_file(dir / "pmars.exe",
               "#!/bin/sh\n: > started\nwhile [ ! -e go ]; do sleep 0.02; done\n"
               "printf 'Tested by A scores 7\\r\\nOther by B scores 3\\r\\n'\n");
    // A freshly written file has no execute bit, and without one the script could not be run as a
    // program.
    fs::permissions(dir / "pmars.exe", fs::perms::owner_all);
  }

  e2e::TempDir dir;
};

// 7 points in one battle of 20 rounds make 35 at 100.
const std::string imp_line = "035.00  imp.red       *******";

// The first run is parked inside its battle while a second program in the same folder tries to
// start one. The refusal must rest on the folder alone, as the second differs in both its warriors
// and its report.
TEST_F(Neighbours, ASecondRunInTheSameFolderIsRefusedAndTheFirstGoesOnUnharmed) {
  install_waiting_simulator();
  Instance first(dir.path());
  ASSERT_TRUE(first.wait_for_menu()) << first.screen->screen_text();
  first.screen->type("r");
  // Until "started" exists the first run may not have begun, and the second could then get in
  // ahead of it.
  ASSERT_TRUE(first.screen->wait_until([&] { return fs::exists(dir / "started"); })) << first.screen->screen_text();

  // The second one has a report of its own and another warrior folder, and is still refused.
  fs::create_directory(dir / "others");
  write_file(dir / "others" / "other.red", ";name Other\n        dat 0, 0\n");
  Instance second(dir.path());
  ASSERT_TRUE(second.wait_for_menu()) << second.screen->screen_text();
  second.screen->type("1");
  ASSERT_TRUE(second.wait_for_anywhere("New warrior directory:"));
  // One string ends the first prompt and presses the next menu key: Enter accepts "others", then 8
  // opens the report prompt. In the same way the next one accepts "second.txt" and presses R.
  second.screen->type("others\r8");
  ASSERT_TRUE(second.wait_for_anywhere("New report filename:"));
  second.screen->type("second.txt\rr");
  ASSERT_TRUE(second.wait_for_anywhere("--- press any key ---")) << second.screen->screen_text();
  EXPECT_EQ(second.screen->row_trimmed(17), "   [X] Exit") << "written below the menu";
  EXPECT_EQ(second.screen->row_trimmed(19), "a benchmark is already running in this folder");
  EXPECT_EQ(second.screen->row_trimmed(20), "--- press any key ---");
  // The refusal has to come before the report is opened, or an empty second.txt would be lying
  // here.
  EXPECT_FALSE(fs::exists(dir / "second.txt"));
  second.screen->type(" ");
  ASSERT_TRUE(second.wait_for_menu()) << second.screen->screen_text();

  // This releases the first run's battle. The file stays in place, so the second run's battle
  // later ends without waiting.
  write_file(dir / "go", "");
  ASSERT_TRUE(first.wait_for_anywhere("--- press any key ---")) << first.screen->screen_text();
  EXPECT_EQ(first.screen->row_trimmed(5), imp_line);
  EXPECT_EQ(read_file(dir / "benchrep.txt"), imp_line + "\r\n");
  first.screen->type(" ");
  ASSERT_TRUE(first.wait_for_menu());

  // Once the first has finished, the second runs.
  second.screen->type("r");
  ASSERT_TRUE(second.wait_for_anywhere("--- press any key ---")) << second.screen->screen_text();
  EXPECT_EQ(read_file(dir / "second.txt"), "035.00  other.red     *******\r\n");
  EXPECT_EQ(read_file(dir / "benchrep.txt"), imp_line + "\r\n");
  second.screen->type(" ");
  ASSERT_TRUE(second.wait_for_menu());
  // These two belong to the test. With them gone, the listing shows that neither run left a
  // temporary file behind.
  fs::remove(dir / "started");
  fs::remove(dir / "go");
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"bench", "benchrep.txt", "others", "pmars.exe", "second.txt", "test.ini", "warriors"}));
}

TEST_F(Neighbours, WhatAKilledRunLeftBehindDoesNotBlockTheNext) {
  install_waiting_simulator();
  {
    Instance killed(dir.path());
    ASSERT_TRUE(killed.wait_for_menu()) << killed.screen->screen_text();
    killed.screen->type("r");
    ASSERT_TRUE(killed.screen->wait_until([&] { return fs::exists(dir / "started"); }));
    ::kill(-killed.screen->pid(), SIGKILL);
    // Waiting for the exit makes sure the program is dead before the leftovers are examined and
    // the next one starts.
    ASSERT_TRUE(killed.screen->wait_exit().has_value());
  }
  EXPECT_TRUE(fs::exists(dir / "warlst.tmp")) << "the killed run's files are still there";
  // "go" is written only after the kill; earlier, the first run could have finished its battle and
  // cleaned up, leaving nothing to test.
  write_file(dir / "go", "");
  Instance next(dir.path());
  ASSERT_TRUE(next.wait_for_menu()) << next.screen->screen_text();
  next.screen->type("r");
  ASSERT_TRUE(next.wait_for_anywhere("--- press any key ---")) << next.screen->screen_text();
  EXPECT_EQ(next.screen->row_trimmed(5), imp_line);
  EXPECT_EQ(read_file(dir / "benchrep.txt"), imp_line + "\r\n");
}

// ---- Reports named like the run's own files ---------------------------------------------

TEST_F(Neighbours, KeyEightRefusesTheNamesOfTheRunsOwnFiles) {
  // One program takes all the names in turn, so each refusal must also bring back a working menu.
  // The list mixes upper and lower case and a leading ".\", so a plain comparison of the typed
  // text would let some of them through.
  Instance app(dir.path());
  ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
  for (const std::string name : {"results.tmp", "RESULT1.TMP", "warlst.tmp", "BenchTmp.Bat", ".\\pmarstmp.bat",
                                 "deleteme", "viewtmp.bat", "sortdrep.tmp", ".quorvane.lock"}) {
    SCOPED_TRACE(name);
    app.screen->type("8");
    ASSERT_TRUE(app.wait_for_anywhere("New report filename:"));
    app.screen->type(name + "\r");
    ASSERT_TRUE(app.wait_for_anywhere("--- press any key ---")) << app.screen->screen_text();
    EXPECT_EQ(app.screen->row_trimmed(20),
              name + " is reserved for a temporary file; report filename not changed");
    app.screen->type(" ");
    ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
    // The old name must still be shown, which tells a refusal from a warning that changes the
    // setting anyway.
    EXPECT_EQ(app.screen->row_trimmed(11), "   [8] Report filename   : benchrep.txt");
  }
  // A name that only looks alike is taken.
  app.screen->type("8");
  ASSERT_TRUE(app.wait_for_anywhere("New report filename:"));
  app.screen->type("results.txt\r");
  ASSERT_TRUE(app.screen->wait_for_row(11, "   [8] Report filename   : results.txt")) << app.screen->screen_text();
}

class ReportNamedLikeARunFile : public Neighbours, public ::testing::WithParamInterface<const char*> {};

// A settings file can bring such a name in; "R" and "C" refuse to start and the file stays.
TEST_P(ReportNamedLikeARunFile, IsRefusedBeforeTheRunStartsAndNothingIsLost) {
  const std::string name = GetParam();
  write_file(dir / "test.ini", settings_file(name, "imp.red"));
  write_file(dir / name, "old report\r\n");
  // The snapshot is taken with the old report in place and before the program starts, so any file
  // that a refused start creates, or fails to put back, shows up as a difference.
  const std::set<std::string> before = names_in(dir.path());
  Instance app(dir.path());
  ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
  for (const std::string key : {"r", "c"}) {
    SCOPED_TRACE(key);
    app.screen->type(key);
    ASSERT_TRUE(app.wait_for_anywhere("--- press any key ---")) << app.screen->screen_text();
    EXPECT_EQ(app.screen->row_trimmed(19),
              name + " is reserved for a temporary file; choose another report filename");
    EXPECT_EQ(app.screen->row_trimmed(20), "--- press any key ---");
    app.screen->type(" ");
    ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
    EXPECT_EQ(read_file(dir / name), "old report\r\n");
    EXPECT_EQ(names_in(dir.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ReportNamedLikeARunFile,
                         ::testing::Values("results.tmp", "DeleteMe", "warlst.tmp", "BENCHTMP.BAT"));

// ---- Names with a NUL byte --------------------------------------------------------------

TEST_F(Neighbours, AReportNameHoldingANulByteIsABadName) {
  install_waiting_simulator();
  write_file(dir / "go", "");
  // The explicit length of 11 keeps the whole name: 3 characters, the NUL and 7 more. Built from
  // the literal alone, the string would end at "rep".
  write_file(dir / "test.ini", settings_file(std::string("rep\0ort.txt", 11)));
  Instance app(dir.path());
  ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
  app.screen->type("r");
  ASSERT_TRUE(app.wait_for_anywhere("Error 64")) << app.screen->screen_text();
  EXPECT_EQ(app.screen->wait_exit(), 1);
  // A name cut at its NUL byte would have produced a report called "rep".
  EXPECT_FALSE(fs::exists(dir / "rep"));
  EXPECT_FALSE(fs::exists(dir / "started")) << "no battle ran";
}

// ---- Breaking off a long view -----------------------------------------------------------

TEST_F(Neighbours, CtrlCAndCtrlBreakEndTheViewsPagingAndTheViewWaitsForItsLastKey) {
  std::string report;
  // 3000 lines are far more than one screen holds, so the view has to stop at its "-- More --"
  // prompt with most of the report still to come.
  for (int n = 1; n <= 3000; ++n) report += "000.00  w" + std::to_string(n) + ".red\r\n";
  write_file(dir / "benchrep.txt", report);
  Instance app(dir.path());
  ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
  for (const std::string way : {"Ctrl-C", "Ctrl-Break"}) {
    SCOPED_TRACE(way);
    for (const std::string key : {"v", "s"}) {
      app.screen->type(key);
      ASSERT_TRUE(app.screen->wait_for_row(24, "-- More --")) << app.screen->screen_text();
      // Kept for comparison after the interrupt: its first line, less the three characters that
      // screen_text puts before the row's own text, must still be on row 1. Another page would
      // have replaced it.
      const std::string first_page = app.screen->screen_text();
      if (way == "Ctrl-C") {
        // Here the byte itself goes in through the terminal, while the other way sends the signal
        // straight to the process group.
        app.screen->type("\x03");
      } else {
        ::kill(-app.screen->pid(), SIGINT);  // as the interrupt key reaches the foreground
      }
      ASSERT_TRUE(app.screen->wait_for_row(24, "")) << app.screen->screen_text();
      // The pause gives a further page or a premature menu time to appear; checked immediately,
      // the screen could look right only because the output was still on its way.
      app.screen->pump(300ms);
      // No further page, no menu yet: the view waits for its last key.
      EXPECT_EQ(app.screen->row_trimmed(1), first_page.substr(3, first_page.find('\n') - 3));
      EXPECT_EQ(app.row_of("[X] Exit"), 0);
      EXPECT_TRUE(app.screen->running());
      app.screen->type(" ");
      ASSERT_TRUE(app.wait_for_menu()) << app.screen->screen_text();
    }
  }
  EXPECT_EQ(read_file(dir / "benchrep.txt"), report);
  // Neither view may leave a temporary file of its own, even though each was broken off.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "test.ini", "warriors"}));
}

}  // namespace
