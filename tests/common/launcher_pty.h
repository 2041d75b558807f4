// The launcher on a real terminal for the suites that run it whole: a pseudo-terminal of 80 by
// 25 in a scratch folder that holds "warriors" and "bench". A suite's target puts tests/e2e on
// its include path, links the pseudo-terminal library and defines QUORVANE_BIN_DIR.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace test {

template <class Base = ::testing::Test>
class LauncherFixture : public Base {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "warriors");
    std::filesystem::create_directory(dir / "bench");
  }

  // A launcher left running (a test that failed half-way) goes with the test.
  void TearDown() override {
    if (screen_ && screen_->running()) screen_->send_signal(SIGKILL);
  }

  // The launcher with the given arguments, once its menu stands: "[X] Exit" on exit_row (lower
  // than 17 when a wide setting wraps its row). One started before goes first.
  e2e::PtyScreen& start_launcher(std::vector<std::string> arguments = {}, e2e::PtyOptions options = {},
                                 int exit_row = 17) {
    screen_.reset();
    options.directory = dir.path();
    arguments.insert(arguments.begin(), (std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane").string());
    screen_ = std::make_unique<e2e::PtyScreen>(arguments, options);
    EXPECT_TRUE(screen_->wait_for_text(exit_row, "[X] Exit")) << screen_->screen_text();
    return *screen_;
  }

  e2e::TempDir dir;
  std::unique_ptr<e2e::PtyScreen> screen_;
};

}  // namespace test
