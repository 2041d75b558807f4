// run_command and quote_name: the system's one way to the interpreter, and the names it pastes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/failure_probe.h"
#include "common/fake_screen.h"
#include "qcmd_fixture.h"
#include "support/command.h"
#include "support/failure.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

class RunCommand : public QcmdTest {
 protected:
  void SetUp() override {
    QcmdTest::SetUp();
    test::program_screen();
    screen_.events.clear();
    support::reset_failure_state();
  }

  // The code a call raised, 0 for none.
  static int failure_of(std::string_view line) {
    return test::failure_of([line] { support::run_command(line); });
  }

  test::FakeScreen& screen_ = test::program_screen();
};

TEST_F(RunCommand, RunsTheLineThroughComspecBetweenHandOverAndTakeBack) {
  EXPECT_EQ(failure_of("echo. > DeleteMe"), 0);
  EXPECT_TRUE(fs::exists(work_ / "DeleteMe"));
  EXPECT_EQ(screen_.events, "over back ");
  EXPECT_EQ(failure_of("if exist DeleteMe del DeleteMe"), 0);
  EXPECT_FALSE(fs::exists(work_ / "DeleteMe"));
}

TEST_F(RunCommand, WithoutComspecRaises5AndRunsNothing) {
  ::unsetenv("COMSPEC");
  EXPECT_EQ(failure_of("echo. > made"), 5);
  EXPECT_FALSE(fs::exists(work_ / "made"));
  EXPECT_EQ(screen_.events, "");
}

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

TEST_F(RunCommand, AComspecThatNamesNoProgramRaises53AfterTakingTheConsoleBack) {
  ::setenv("COMSPEC", (root_ / "no-such-interpreter").c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 53);
  EXPECT_EQ(screen_.events, "over back ");
  ::setenv("COMSPEC", (root_ / "missing-folder" / "qcmd").c_str(), 1);
  EXPECT_EQ(failure_of("echo. > made"), 53);
  EXPECT_FALSE(fs::exists(work_ / "made"));
}

// A cut line would run another command than the one composed: a name cut short, or a
// redirection at the end lost so that the output goes to the screen.
TEST_F(RunCommand, TheWholeLineRunsHoweverLong) {
  const std::string line = "echo. > " + std::string(200, 'a');
  EXPECT_EQ(failure_of(line), 0);
  EXPECT_EQ(names_in(work_), std::set<std::string>{std::string(200, 'a')});
  fresh_work();
  // Code page 437 letters grow to two bytes each on the way out.
  const std::string text(30000, '\x84');
  EXPECT_EQ(failure_of("echo " + text + "> out.txt"), 0);
  const std::string out = read_file(work_ / "out.txt");
  EXPECT_EQ(out.size(), text.size() + 2);
  EXPECT_TRUE(out == text + "\r\n");
}

TEST_F(RunCommand, ALineLongerThanAnyTextRaises15AndRunsNothing) {
  EXPECT_EQ(failure_of("echo. > made " + std::string(32750, 'x')), 15);
  EXPECT_FALSE(fs::exists(work_ / "made"));
  EXPECT_EQ(screen_.events, "");
}

TEST_F(RunCommand, AFailingCommandIsNoFailure) {
  EXPECT_EQ(failure_of("dir /-p /on /b nofolder\\*.red > warlst.tmp"), 0);
  EXPECT_EQ(failure_of("frobnicate"), 0);
  EXPECT_EQ(read_file(work_ / "warlst.tmp"), "");
}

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
    fresh_work();
    EXPECT_EQ(failure_of("echo. > " + support::quote_name(name)), 0);
    EXPECT_EQ(names_in(work_), std::set<std::string>{name});
    EXPECT_EQ(failure_of("if exist " + support::quote_name(name) + " del " + support::quote_name(name)), 0);
    EXPECT_EQ(names_in(work_), std::set<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace shell_test
