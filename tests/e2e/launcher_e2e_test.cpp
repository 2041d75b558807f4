// The launcher as a user starts it: its flags answer in one line without the full-screen
// program, and an installed tree runs from any folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/files.h"
#include "pty_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FlagCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string row1;  // the one line the terminal shows
};

// What a failing case shows for its parameter.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, AnswerInOneLineWithoutTheMenu) {
  const FlagCase& c = GetParam();
  std::vector<std::string> argv{QUORVANE_BINARY};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  e2e::PtyOptions options;
  options.stderr_to_pipe = true;
  e2e::PtyScreen screen(argv, options);
  EXPECT_EQ(screen.wait_exit(), c.status) << screen.screen_text();
  screen.pump(100ms);
  const std::string usage = "Usage: quorvane [--details] [--help] [--version] | quorvane run|merge ...";
  int last_row = 1;
  if (c.status == 0 && c.row1 == "help") {
    // The usage line, then each flag, subcommand and variable on a row of its own with its words.
    const std::vector<std::string> starts = {usage, "Without a subcommand: the menu", "Flags:", "  --details ", "  --help ", "  --version ",
                                             "Subcommands:", "  run [FLAG...] ", "  merge OUT PART... ", "Environment:",
                                             "  QUORVANE_DETAILS=1 "};
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::string row = screen.row_trimmed(static_cast<int>(i) + 1);
      EXPECT_EQ(row.substr(0, starts[i].size()), starts[i]) << "row " << i + 1;
      if (starts[i].starts_with("  ")) {
        EXPECT_GT(row.size(), 24U) << "a few words on row " << i + 1;
      }
    }
    last_row = static_cast<int>(starts.size());
    EXPECT_EQ(screen.stderr_text(), "");
  } else if (c.status == 0) {
    EXPECT_EQ(screen.row_trimmed(1), c.row1);
    EXPECT_EQ(screen.stderr_text(), "");
  } else {
    // A usage error goes to standard error: what was wrong, then the usage line.
    EXPECT_EQ(screen.row_trimmed(1), "");
    EXPECT_EQ(screen.stderr_text(), c.row1 + "\n" + usage + "\n");
  }
  // Nothing else on the screen: no menu was drawn, nothing was cleared away.
  for (int row = last_row + 1; row <= screen.rows(); ++row) EXPECT_EQ(screen.row_trimmed(row), "") << "row " << row;
  EXPECT_EQ(screen.mode_differences(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, Flags,
    ::testing::Values(FlagCase{"help", {"--help"}, 0, "help"},
                      FlagCase{"version", {"--version"}, 0, "Quorvane v1.51"},
                      FlagCase{"unknown_flag", {"-x"}, 2, "quorvane: unknown argument '-x'"},
                      FlagCase{"a_folder_name", {"warriors"}, 2, "quorvane: unknown argument 'warriors'"},
                      FlagCase{"flag_with_more", {"--help", "x"}, 2, "quorvane: --help goes alone"},
                      FlagCase{"details_with_unknown", {"--details", "x"}, 2, "quorvane: unknown argument 'x'"},
                      FlagCase{"empty_argument", {""}, 2, "quorvane: unknown argument ''"}),
    [](const auto& info) { return std::string(info.param.name); });

// `cmake --install` into a fresh prefix; the installed launcher, started in a folder of its own
// with neither the build tree on PATH nor COMSPEC set, benchmarks through the installed
// interpreter and simulator.
TEST(Install, TheInstalledLauncherRunsABenchmarkFromAnyFolder) {
  e2e::TempDir prefix;
  const std::string install = std::string(CMAKE_COMMAND) + " --install '" + QUORVANE_BUILD_DIR + "' --prefix '" +
                              prefix.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  for (const char* program : {"bin/quorvane", "libexec/quorvane/qcmd", "libexec/quorvane/pmars.exe",
                              "libexec/quorvane/exhaust.exe"}) {
    EXPECT_TRUE(fs::exists(prefix / program)) << program;
  }

  e2e::TempDir work;
  fs::create_directory(work / "warriors");
  fs::create_directory(work / "bench");
  const fs::path warriors = QUORVANE_TEST_WARRIORS;
  for (const char* name : {"dwarf.red", "imp.red"}) fs::copy_file(warriors / name, work / "warriors" / name);
  fs::copy_file(warriors / "stone.red", work / "bench" / "stone.red");

  e2e::PtyOptions options;
  options.directory = work.path();
  options.environment = {"PATH=/usr/bin:/bin"};
  options.unset = {"COMSPEC"};
  e2e::PtyScreen screen({(prefix / "bin" / "quorvane").string()}, options);
  ASSERT_TRUE(screen.wait_for_text(17, "[X] Exit")) << screen.screen_text();
  screen.type("r");
  const auto prompt_shown = [&] {
    for (int row = 1; row <= screen.rows(); ++row) {
      if (screen.row_text(row).find("--- press any key ---") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(screen.wait_until(prompt_shown, 60000ms)) << screen.screen_text();
  const std::string report = test::read_file(work / "benchrep.txt");
  // One line per warrior, each with a score the simulator gave.
  EXPECT_EQ(report.substr(6, 11), "  dwarf.red") << report;
  EXPECT_NE(report.find("\r\n", 0), std::string::npos) << report;
  EXPECT_NE(report.find("  imp.red  "), std::string::npos) << report;
  EXPECT_EQ(report.find("Bad command"), std::string::npos) << report;
  screen.type(" ");
  ASSERT_TRUE(screen.wait_for_text(17, "[X] Exit")) << screen.screen_text();
  screen.type("x");
  EXPECT_EQ(screen.wait_exit(), 0);
}

}  // namespace
