// Each test runs in a folder of its own, with the general handler in force as the menu puts
// it, so a failure arrives as support::Failure carrying its code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/terminal.h"
#include "support/failure.h"
#include "support/files.h"

namespace bench_test {

// Stands in for the terminal where a unit under test hands the console to a child program;
// nothing here draws or reads keys.
class QuietScreen final : public platform::Screen {
 public:
  int width() const override { return 80; }
  void clear() override {}
  void put(platform::Position, unsigned char) override {}
  void scroll_window() override {}
  void show_cursor(platform::Position) override {}
  void hide_cursor() override {}
  void flush(platform::Position) override {}
  std::optional<unsigned char> read_byte(std::chrono::milliseconds) override { return std::nullopt; }
  void discard_input() override {}
  bool interrupt_requested() const override { return false; }
  void hand_over(platform::Position) override {}
  void take_back() override {}
  void restore(platform::Position) override {}
};

inline void use_quiet_screen() {
  static QuietScreen screen;
  platform::substitute_screen(&screen);
}

class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    // Suite and test name, and the process: ctest runs each case in a process of its own, side
    // by side, and parameterised names hold a "/".
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '-');
    folder_ = std::filesystem::temp_directory_path() / ("quorvane-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    use_quiet_screen();
    support::reset_failure_state();
    support::on_failure(support::Handler::General);
  }

  void TearDown() override {
    support::reset_failure_state();
    support::on_failure(support::Handler::General);
    try {
      support::file_close_all();
    } catch (const support::Failure&) {
    }
    support::reset_failure_state();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(folder_);
  }

  // The code the action fails with, 0 when it does not fail.
  static int failure_code(const std::function<void()>& action) {
    try {
      action();
    } catch (const support::Failure& failure) {
      support::reset_failure_state();
      support::on_failure(support::Handler::General);
      return failure.code;
    }
    return 0;
  }

  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static bool exists(const std::string& name) { return std::filesystem::exists(name); }

 private:
  std::filesystem::path home_;
  std::filesystem::path folder_;
};

}  // namespace bench_test
