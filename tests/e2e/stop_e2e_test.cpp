// Stopping and continuing the program as a job-control shell does it: the program runs as the
// foreground job of a small shell of our own in the pseudo-terminal.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pty_screen.h"

namespace e2e {
namespace {

class Stop : public ::testing::Test {
 protected:
  void start() {
    PtyOptions options;
    options.directory = dir.path();
    options.stderr_to_pipe = true;
    app = std::make_unique<PtyScreen>(std::vector<std::string>{JOB_PARENT, QUORVANE_BINARY}, options);
    ASSERT_TRUE(app->wait_for_row(17, "   [X] Exit")) << app->screen_text();
    ASSERT_TRUE(app->wait_until([&] { return app->stderr_text().find('\n') != std::string::npos; }));
    job = std::stoi(app->stderr_text().substr(4));
  }

  bool said(const std::string& word) {
    return app->wait_until([&] { return app->stderr_text().find(word) != std::string::npos; });
  }

  // Stops the job as `kill -TSTP` does, checks what it gave back, and lets the shell continue it.
  void stop_and_continue() {
    ::kill(job, SIGTSTP);
    ASSERT_TRUE(said("stopped\n")) << app->stderr_text();
    EXPECT_EQ(app->mode_differences(), "") << "the mode it found";
    EXPECT_TRUE(app->cursor_visible());
    // The shell writes below; the emulator's probes scribble over the bottom rows.
    EXPECT_EQ(app->screen_given_back(), "");
    app->send_signal(SIGUSR1);
    ASSERT_TRUE(said("continued\n")) << app->stderr_text();
  }

  static bool raw(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

  TempDir dir;
  std::unique_ptr<PtyScreen> app;
  pid_t job = -1;
};

TEST_F(Stop, StopGivesTheTerminalBackAndContinueTakesItAndRedrawsTheMenu) {
  start();
  const std::string menu = app->screen_text();
  stop_and_continue();
  ASSERT_TRUE(app->wait_until([&] { return app->screen_text() == menu; })) << app->screen_text();
  EXPECT_TRUE(raw(app->current_mode()));
  EXPECT_FALSE(app->cursor_visible());
  // Keys work at once again, without Enter and without echo.
  app->type("3");
  EXPECT_TRUE(app->wait_for_row(6, "   [3] Coresize          : 8000")) << app->screen_text();
  app->type("x");
  ASSERT_TRUE(app->wait_exit().has_value());
  EXPECT_EQ(app->mode_differences(), "");
}

TEST_F(Stop, APromptComesBackWithItsTypingAndItsCursor) {
  start();
  app->type("4");
  ASSERT_TRUE(app->wait_for_row(19, "   New rounds:"));
  app->type("12");
  ASSERT_TRUE(app->wait_for_row(19, "   New rounds: 12"));
  stop_and_continue();
  ASSERT_TRUE(app->wait_until([&] { return app->row_trimmed(25).empty() && app->row_trimmed(19) == "   New rounds: 12"; }))
      << app->screen_text();
  EXPECT_EQ(app->row_trimmed(17), "   [X] Exit");
  EXPECT_TRUE(app->cursor_visible());
  EXPECT_EQ(app->cursor().row, 19);
  EXPECT_EQ(app->cursor().column, 18);
  app->type("5\r");
  EXPECT_TRUE(app->wait_for_row(7, "   [4] Rounds            : 125")) << app->screen_text();
}

}  // namespace
}  // namespace e2e
