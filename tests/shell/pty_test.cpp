// more and pause at a real terminal: a pseudo-terminal of 24 rows, the box's text window, read
// through a terminal emulator as the user sees it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_screen.h"
#include "qcmd_fixture.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string numbered(int n) { return (n < 10 ? "line 0" : "line ") + std::to_string(n); }

std::string numbered_lines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += numbered(n) + "\r\n";
  return text;
}

class Terminal : public QcmdTest {
 protected:
  e2e::PtyOptions options() const {
    e2e::PtyOptions o;
    o.rows = 24;
    o.columns = 80;
    o.directory = work_;
    return o;
  }

  // Rows first..first+count-1 show lines from..from+count-1.
  static void expect_lines(const e2e::PtyScreen& pty, int first_row, int from, int count) {
    for (int i = 0; i < count; ++i) EXPECT_EQ(pty.row_trimmed(first_row + i), numbered(from + i)) << "row " << first_row + i;
  }
};

TEST_F(Terminal, MoreShowsAScreenfulAtATimeAndWaitsForAKeyBetween) {
  make("big.txt", numbered_lines(60));
  e2e::PtyScreen pty({QCMD_PATH, "/C type big.txt | more"}, options());

  ASSERT_TRUE(pty.wait_for_row(24, "-- More --")) << pty.screen_text();
  expect_lines(pty, 1, 1, 23);
  pty.pump(300ms);
  EXPECT_TRUE(pty.running()) << "more must wait for a key";
  EXPECT_EQ(pty.row_trimmed(24), "-- More --");

  pty.type(" ");
  ASSERT_TRUE(pty.wait_for_row(23, numbered(46))) << pty.screen_text();
  ASSERT_TRUE(pty.wait_for_row(24, "-- More --")) << pty.screen_text();
  expect_lines(pty, 1, 24, 23);
  pty.pump(300ms);
  EXPECT_TRUE(pty.running());

  pty.type("\x1b[B");  // a key that sends a sequence is still one key
  ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen_text();
  pty.pump();
  expect_lines(pty, 10, 47, 14);
  EXPECT_EQ(pty.row_trimmed(24), "") << "the prompt is wiped";
  EXPECT_EQ(pty.mode_differences(), "") << "the terminal's mode is given back";
}

TEST_F(Terminal, TheViewPagesThenWaitsSilentlyForTheLastKey) {
  make("viewtmp.bat", crlf({"@echo off", "type %1 | more", "pause > nul"}));
  make("benchrep.txt", numbered_lines(30));
  e2e::PtyScreen pty({QCMD_PATH, "/C viewtmp.bat benchrep.txt"}, options());

  ASSERT_TRUE(pty.wait_for_row(24, "-- More --")) << pty.screen_text();
  pty.type("q");
  ASSERT_TRUE(pty.wait_for_row(23, numbered(30))) << pty.screen_text();
  pty.pump(300ms);
  EXPECT_TRUE(pty.running()) << "pause must wait for a key";
  EXPECT_EQ(pty.screen_text().find("Press any key"), std::string::npos) << "its prompt goes to NUL";
  EXPECT_EQ(pty.screen_text().find("More"), std::string::npos);

  pty.type("x");
  ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen_text();
  EXPECT_EQ(pty.mode_differences(), "");
}

// Breaking off a long view: the rest of the text is not shown, and the pause after it still
// waits for its key. Ctrl-C is a key the pager reads; Ctrl-Break comes as the interrupt signal
// to the terminal's foreground processes.
TEST_F(Terminal, CtrlCAndCtrlBreakEndThePagingAndThePauseStillWaits) {
  make("viewtmp.bat", crlf({"@echo off", "type %1 | more", "pause > nul"}));
  make("benchrep.txt", numbered_lines(5000));
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "Ctrl-Break" : "Ctrl-C");
    e2e::PtyScreen pty({QCMD_PATH, "/C viewtmp.bat benchrep.txt"}, options());
    ASSERT_TRUE(pty.wait_for_row(24, "-- More --")) << pty.screen_text();
    pty.type(" ");
    ASSERT_TRUE(pty.wait_for_row(23, numbered(46))) << pty.screen_text();
    ASSERT_TRUE(pty.wait_for_row(24, "-- More --")) << pty.screen_text();
    if (by_signal) {
      ::kill(-pty.pid(), SIGINT);
    } else {
      pty.type("\x03");
    }
    ASSERT_TRUE(pty.wait_for_row(24, "")) << pty.screen_text();
    pty.pump(300ms);
    EXPECT_TRUE(pty.running()) << "pause must wait for a key";
    expect_lines(pty, 1, 24, 23);  // no page came after the break
    EXPECT_EQ(pty.row_trimmed(24), "");
    pty.type("x");
    ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen_text();
    expect_lines(pty, 1, 24, 23);
    EXPECT_EQ(pty.mode_differences(), "");
  }
}

TEST_F(Terminal, KeysTypedWhileAChildRunsStayQueuedForTheParent) {
  install_simulator("waiter.exe");
  const fs::path go = root_ / "go";
  ::setenv("FAKE_SIM_WAIT", go.c_str(), 1);
  make("keys.bat", crlf({"@echo off", "waiter.exe one two", "pause > nul"}));
  e2e::PtyScreen pty({TTY_PARENT_PATH, "keys.bat"}, options());

  ASSERT_TRUE(pty.wait_until([&] { return fs::exists(root_ / "go.started"); })) << pty.screen_text();
  pty.type("abc");
  write_file(go, "");
  ASSERT_TRUE(pty.wait_until([&] { return pty.screen_text().find("left:") != std::string::npos; })) << pty.screen_text();
  EXPECT_NE(pty.screen_text().find("one vs two"), std::string::npos) << pty.screen_text();
  // pause took "a", one key; the rest waits for the system, and its raw mode is untouched.
  EXPECT_NE(pty.screen_text().find("left:[bc] raw:yes"), std::string::npos) << pty.screen_text();
}

}  // namespace
}  // namespace shell_test
