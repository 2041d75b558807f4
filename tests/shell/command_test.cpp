// run_command and quote_name: the system's one way to the interpreter, and the names it pastes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "qcmd_fixture.h"
#include "support/command.h"
#include "support/failure.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// Records what the console does around a child; draws nothing.
class HandOverScreen final : public platform::Screen {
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
  // The names gather in one string, each with a trailing blank, so a single comparison checks both
  // which calls came and in what order.
  void hand_over(platform::Position) override { events += "over "; }
  void take_back() override { events += "back "; }
  void restore(platform::Position) override {}

  std::string events;
};

// One for the whole program: the console keeps the screen it first took.
HandOverScreen& the_screen() {
  // Built on the first call and kept until the program ends, so the reference that SetUp hands to
  // the console stays good from one test to the next.
  static HandOverScreen screen;
  return screen;
}

class RunCommand : public QcmdTest {
 protected:
  // The screen outlives each test, so its events are cleared here; otherwise a test would also see
  // the calls of the one before.
  void SetUp() override {
    QcmdTest::SetUp();
    platform::substitute_screen(&screen_);
    screen_.events.clear();
    support::reset_failure_state();
  }

  // The code a call raised, 0 for none.
  int failure_of(std::string_view line) {
    // With the General handler set, a failure arrives here as a thrown support::Failure whose code
    // can be compared.
    support::on_failure(support::Handler::General);
    try {
      support::run_command(line);
    } catch (const support::Failure& failure) {
      // Ends the handling before returning, because a test may call this again right after a
      // failure.
      support::resume_at();
      return failure.code;
    }
    return 0;
  }

  HandOverScreen& screen_ = the_screen();
};

// The events are compared before the second command runs, since that one adds another pair to the
// same string.
TEST_F(RunCommand, RunsTheLineThroughComspecBetweenHandOverAndTakeBack) {
  EXPECT_EQ(failure_of("echo. > DeleteMe"), 0);
  EXPECT_TRUE(fs::exists(work_ / "DeleteMe"));
  EXPECT_EQ(screen_.events, "over back ");
  EXPECT_EQ(failure_of("if exist DeleteMe del DeleteMe"), 0);
  EXPECT_FALSE(fs::exists(work_ / "DeleteMe"));
}

// The empty event string shows that code 5 is raised before the console is handed over, unlike
// code 53 below.
TEST_F(RunCommand, WithoutComspecRaises5AndRunsNothing) {
  ::unsetenv("COMSPEC");
  EXPECT_EQ(failure_of("echo. > made"), 5);
  EXPECT_FALSE(fs::exists(work_ / "made"));
  EXPECT_EQ(screen_.events, "");
}

// Both near misses hold the path of a working interpreter, so a lookup that ignored case or
// accepted a longer name would make the file and return 0.
TEST_F(RunCommand, ComspecMatchesOnlyItsExactName) {
  const std::string qcmd = QCMD_PATH;
  ::unsetenv("COMSPEC");
  ::setenv("comspec", qcmd.c_str(), 1);
  ::setenv("COMSPECX", qcmd.c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 5);
  ::unsetenv("comspec");
  ::unsetenv("COMSPECX");
  ::setenv("COMSPEC", ("  " + qcmd).c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 0) << "leading blanks of the value are skipped";
  EXPECT_TRUE(fs::exists(work_ / "made"));
}

// A missing program and a missing folder on its path give the same code. The events are checked
// between the two calls, as the second appends its own.
TEST_F(RunCommand, AComspecThatNamesNoProgramRaises53AfterTakingTheConsoleBack) {
  ::setenv("COMSPEC", (root_ / "no-such-interpreter").c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 53);
  EXPECT_EQ(screen_.events, "over back ");
  ::setenv("COMSPEC", (root_ / "missing-folder" / "qcmd").c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 53);
  EXPECT_FALSE(fs::exists(work_ / "made"));
}

// "echo. > " takes 8 characters, so of the 130 only 124 - 8 = 116 letters of the file name are
// left and the last 6 are dropped.
TEST_F(RunCommand, OnlyTheFirst124CharactersRun) {
  const std::string line = "echo. > " + std::string(122, 'a');
  ASSERT_EQ(line.size(), 130U);
  EXPECT_EQ(failure_of(line), 0);
  EXPECT_EQ(folder_names(work_), std::vector<std::string>{std::string(116, 'a')});
}

// Neither a command that finds nothing nor an unknown one raises a code.
TEST_F(RunCommand, AFailingCommandIsNoFailure) {
  EXPECT_EQ(failure_of("dir /-p /on /b nofolder\\*.red > warlst.tmp"), 0);
  EXPECT_EQ(failure_of("frobnicate"), 0);
  EXPECT_EQ(read_file(work_ / "warlst.tmp"), "");
}

// A blank, "|", "%", a quote or a leading "/" brings quotes, while a backslash, "*" or a byte
// above 127 alone does not. Inner quotes are doubled, and an empty name becomes a pair of quotes
// so that it still stands as a word.
TEST(QuoteName, QuotesOnlyWhatNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"warriors", "warriors"},
      {"warriors\\imp.red", "warriors\\imp.red"},
      {"K\x84mpfer", "K\x84mpfer"},
      {"my bench\\*.red", "\"my bench\\*.red\""},
      {"a|b.red", "\"a|b.red\""},
      {"100%.red", "\"100%.red\""},
      {"say \"hi\".red", "\"say \"\"hi\"\".red\""},
      {"/tmp/bench", "\"/tmp/bench\""},
      {"", "\"\""},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(support::quote_name(name), word) << name;
}

// Each name, quoted into a line, makes exactly the file of that name and nothing else.
TEST_F(RunCommand, AQuotedNameIsOneFileNameWhateverItHolds) {
  for (const std::string name : {"a|b.red", "x>y.red", "i<o.red", "100%.red", "%path%.red", "my warrior.red",
                                 "say \"hi\".red", "(x),;=.red", "&^!.red", "a+b.red", "  lead.red"}) {
    // Starting from an empty folder lets the listing below show a stray file, such as one made
    // from half of a split name.
    fresh_work();
    EXPECT_EQ(failure_of("echo. > " + support::quote_name(name)), 0);
    EXPECT_EQ(folder_names(work_), std::vector<std::string>{name});
    // The name stands twice in this line, as the operand of "if exist" and as the argument of del,
    // so the quoting has to hold in both places.
    EXPECT_EQ(failure_of("if exist " + support::quote_name(name) + " del " + support::quote_name(name)), 0);
    EXPECT_EQ(folder_names(work_), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace shell_test
