// The console handed to a child program and taken back, on a real terminal.
#include <gtest/gtest.h>

#include "pty_screen.h"

namespace e2e {
namespace {

TEST(HandOver, ChildWritesAtTheSystemsCursorAndKeysWaitUnechoed) {
  TempDir dir;
  PtyOptions options;
  options.directory = dir.path();
  PtyScreen app({CONSOLE_PROBE}, options);
  ASSERT_TRUE(app.wait_for_text(1, "Runchild")) << app.screen_text();
  EXPECT_TRUE(app.cursor_visible());  // shown while the child runs
  EXPECT_EQ(app.cursor().row, 1);
  EXPECT_EQ(app.cursor().column, 9);
  app.type("ab");
  app.pump(100ms);
  EXPECT_EQ(app.row_trimmed(1), "Runchild");  // no echo
  // Afterwards the system writes at its own position, over the child's output.
  ASSERT_TRUE(app.wait_for_row(1, "Run!hild")) << app.screen_text();
  EXPECT_FALSE(app.cursor_visible());
  ASSERT_TRUE(app.wait_for_row(2, "keys:ab")) << app.screen_text();
  app.type("\r");
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.mode_differences(), "");
  EXPECT_EQ(app.screen_given_back(), "");
}

}  // namespace
}  // namespace e2e
