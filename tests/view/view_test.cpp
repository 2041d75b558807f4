/*
 * Checks which command lines the report viewer hands to the command interpreter and which
 * temporary files it leaves behind. A shell script named in COMSPEC stands in for the interpreter
 * and appends what it is given to interpreter.log, which the tests compare as a whole, so the
 * order of the steps is checked too. The report name comes from settings::current(), shared by the
 * whole process like the environment, so the fixture restores it after each test.
 */
#include "view/view.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"
#include "settings/settings.h"

namespace {

using test::failure_of;
using test::read_file;
using test::write_file;

// COMSPEC names a script that records each line and what "viewtmp.bat" held at that moment,
// and, for a sort line, leaves "sortdrep.tmp" behind as the sort command would.
class Viewer : public test::InMenuFolder {
 protected:
  void SetUp() override {
    InMenuFolder::SetUp();
    // The script logs each argument on a line of its own, so a log line such as "/C viewtmp.bat
    // benchrep.txt" also shows that the command arrived as a single argument.
    write_file("recorder.sh",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" >> interpreter.log\n"
               "if [ -f viewtmp.bat ]; then cat viewtmp.bat >> interpreter.log; fi\n"
               "case \"$*\" in *sortdrep.tmp*) [ -n \"$NO_SORT_OUTPUT\" ] || echo sorted > sortdrep.tmp;; esac\n");
    std::filesystem::permissions("recorder.sh", std::filesystem::perms::owner_all);
    const char* old = std::getenv("COMSPEC");
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    if (old != nullptr) old_comspec_ = old;
    // The path is absolute, so the script is found whatever the current folder is when it is
    // started.
    setenv("COMSPEC", (std::filesystem::current_path() / "recorder.sh").c_str(), 1);
    saved_report_ = settings::current().report_file;
  }
  void TearDown() override {
    settings::current().report_file = saved_report_;
    unsetenv("NO_SORT_OUTPUT");
    setenv("COMSPEC", old_comspec_.c_str(), 1);
    InMenuFolder::TearDown();
  }

 private:
  std::string old_comspec_;
  std::string saved_report_;
};

// %1 is the first word after the batch file's name, which is why a report name has to arrive as
// one word.
const std::string batch = "@echo off\r\ntype %1 | more\r\npause > nul\r\n";

struct ViewCase {
  const char* report;
  std::string view_line;
  std::string sort_line;
};

// What a failing case shows for its parameter.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << '"' << c.report << '"'; }

class ViewLines : public Viewer, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewLines, ViewRunsTheBatchFileOnTheReportAndRemovesIt) {
  settings::current().report_file = GetParam().report;
  view::view_report();
  // The batch text in the log proves that the file existed while the interpreter ran; the next
  // check proves that it was removed afterwards.
  EXPECT_EQ(read_file("interpreter.log"), "/C " + GetParam().view_line + "\n" + batch);
  EXPECT_FALSE(std::filesystem::exists("viewtmp.bat"));
}

TEST_P(ViewLines, SortedViewSortsFirstThenShowsTheCopyAndRemovesBoth) {
  settings::current().report_file = GetParam().report;
  view::view_sorted_report();
  // The script adds the batch text whenever viewtmp.bat exists. None follows the sort line, so the
  // batch file must be written only after the sort.
  EXPECT_EQ(read_file("interpreter.log"), "/C " + GetParam().sort_line + "\n/C viewtmp.bat sortdrep.tmp\n" + batch);
  EXPECT_FALSE(std::filesystem::exists("viewtmp.bat"));
  EXPECT_FALSE(std::filesystem::exists("sortdrep.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Report, ViewLines,
    ::testing::Values(ViewCase{"benchrep.txt", "viewtmp.bat benchrep.txt", "sort /r benchrep.txt >sortdrep.tmp"},
                      ViewCase{"out\\rep.txt", "viewtmp.bat out\\rep.txt", "sort /r out\\rep.txt >sortdrep.tmp"},
                      // An empty name goes in as "": with no name the sort would read the keyboard.
                      ViewCase{"", "viewtmp.bat \"\"", "sort /r \"\" >sortdrep.tmp"},
                      // Names that could be read as syntax stay one word.
                      ViewCase{" my report.txt", "viewtmp.bat \" my report.txt\"", "sort /r \" my report.txt\" >sortdrep.tmp"},
                      ViewCase{"a|b>c.txt", "viewtmp.bat \"a|b>c.txt\"", "sort /r \"a|b>c.txt\" >sortdrep.tmp"}));

TEST_F(Viewer, TemporaryFilesOfTheSameNameAreReplaced) {
  // The old file is longer than the new batch text, so a leftover tail would show up in the log.
  write_file("viewtmp.bat", "old batch file, much longer than the new one\r\n\r\n\r\n\r\n");
  view::view_file("benchrep.txt");
  EXPECT_EQ(read_file("interpreter.log"), "/C viewtmp.bat benchrep.txt\n" + batch);
  EXPECT_FALSE(std::filesystem::exists("viewtmp.bat"));
}

TEST_F(Viewer, MissingSortedCopyFailsWithFiftyThreeAfterTheView) {
  // With this variable set the script writes no sortdrep.tmp. The call fails with 53, yet
  // viewtmp.bat must be gone by then.
  setenv("NO_SORT_OUTPUT", "1", 1);
  EXPECT_EQ(failure_of([] { view::view_sorted_report(); }), 53);
  EXPECT_FALSE(std::filesystem::exists("viewtmp.bat"));
}

TEST_F(Viewer, WithoutAnInterpreterFailsAndLeavesTheBatchFile) {
  unsetenv("COMSPEC");
  EXPECT_EQ(failure_of([] { view::view_report(); }), 5);
  // The batch file is written before the missing interpreter is noticed, and the failure leaves it
  // complete in the folder.
  EXPECT_EQ(read_file("viewtmp.bat"), batch);
}

}  // namespace
