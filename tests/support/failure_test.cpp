/*
 * Checks how failures are raised, handled and resumed, and which failure code each DOS error
 * number becomes. on_failure installs a handler, raise_failure then throws a Failure, and
 * resume_at ends the running handler and clears the code. With no handler, with one already
 * running or with a high code, raise_failure ends the process instead, so those cases run as death
 * tests in a child. The state outlives a single call, so the fixture resets it around each test.
 */
#include "support/failure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/failure_probe.h"
#include "common/files.h"
#include "support/files.h"
#include "support/files_private.h"

namespace {

class Failures : public ::testing::Test {
 protected:
  void SetUp() override { support::reset_failure_state(); }
  // Some tests end with a handler still running, which would make the next failure raised fatal.
  void TearDown() override { support::reset_failure_state(); }
};

TEST_F(Failures, EnteringAndResumingAHandler) {
  support::on_failure(support::Handler::General);
  try {
    support::raise_failure(62);
    FAIL() << "raise_failure returned";
  } catch (const support::Failure& failure) {
    EXPECT_EQ(failure.code, 62);
    EXPECT_EQ(support::error_code(), 62);
    EXPECT_TRUE(support::handler_running());
    // Changing the handler while one runs does not end the running one.
    support::on_failure(support::Handler::None);
    EXPECT_TRUE(support::handler_running());
    support::on_failure(support::Handler::General);
    EXPECT_TRUE(support::handler_running());
    // Leaving the catch block does not end the handler. Without this call the next raise_failure
    // would end the process.
    support::resume_at();
  }
  EXPECT_EQ(support::error_code(), 0);
  EXPECT_FALSE(support::handler_running());
  EXPECT_EQ(support::installed_handler(), support::Handler::General);
  // Still installed: the next failure enters it again.
  EXPECT_THROW(support::raise_failure(5), support::Failure);
}

using FailuresDeathTest = Failures;

TEST_F(FailuresDeathTest, FailureWithNoHandlerIsFatal) {
  // Even a fatal failure exits with code 0, so the exit code does not tell it from a normal end.
  EXPECT_EXIT(support::raise_failure(62), ::testing::ExitedWithCode(0), "");
}

TEST_F(FailuresDeathTest, FailureInsideAHandlerIsFatal) {
  EXPECT_EXIT(
      {
        support::on_failure(support::Handler::General);
        try {
          support::raise_failure(53);
        } catch (const support::Failure&) {
          support::raise_failure(75);
        }
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FailuresDeathTest, HighCodesAreNeverHandled) {
  for (const int code : {242, 244}) {
    EXPECT_EXIT(
        {
          test::failure_of([code] { support::raise_failure(code); });
          std::exit(3);  // a handler must never see it
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(FailuresDeathTest, EndProgramClosesFilesAndExitsZero) {
  const std::string name = ::testing::TempDir() + "end_program_file.txt";
  EXPECT_EXIT(
      {
        support::on_failure(support::Handler::General);
        support::file_open(1, name, support::FileMode::Output);
        support::file_write_text(1, "kept");
        support::end_program();
      },
      ::testing::ExitedWithCode(0), "");
  // The child never closes the file itself, so finding the text here shows that end_program wrote
  // it out.
  EXPECT_EQ(test::read_file(name), "kept");
}

// The codes a DOS error number becomes, as the user reads them after "Error".
TEST(DosErrorCodes, EachDosErrorGivesItsFailureCode) {
  struct Row {
    int dos;
    int code;
  };
  // Covers 0 to 34 and 80. Several errors share a code, as 2 and 18 both give 53. Those that give
  // 242 cannot be handled, since that code is always fatal.
  const Row rows[] = {{0, 51},  {1, 75},  {2, 53},  {3, 76},  {4, 67},  {5, 75},  {6, 51},  {7, 242}, {8, 7},
                      {9, 242}, {10, 242}, {11, 51}, {12, 51}, {13, 51}, {14, 68}, {15, 68}, {16, 75}, {17, 74},
                      {18, 53}, {19, 70}, {20, 68}, {21, 71}, {22, 51}, {23, 72}, {24, 51}, {25, 72}, {26, 72},
                      {27, 72}, {28, 27}, {29, 72}, {30, 72}, {31, 57}, {32, 70}, {33, 70}, {34, 75}, {80, 75}};
  for (const Row& row : rows) {
    const auto error = static_cast<platform::DosError>(row.dos);
    EXPECT_EQ(support::code_number(support::code_for_dos_error(error)), row.code) << "DOS error " << row.dos;
  }
}

TEST_F(Failures, CompletesResumesAFailedActionAndKeepsTheHandler) {
  support::on_failure(support::Handler::General);
  bool ran_on = false;
  // completes catches the failure and resumes by itself, so the caller gets false with the code
  // back at 0.
  EXPECT_FALSE(support::completes([&] {
    support::raise_failure(support::FailureCode::FileNotFound);
    ran_on = true;
  }));
  EXPECT_FALSE(ran_on);
  EXPECT_EQ(support::error_code(), 0);
  EXPECT_FALSE(support::handler_running());
  EXPECT_EQ(support::installed_handler(), support::Handler::General);
  int runs = 0;
  EXPECT_TRUE(support::completes([&] { ++runs; }));
  // An action that succeeds is run once.
  EXPECT_EQ(runs, 1);
  // The next failure enters the handler again, with its number.
  EXPECT_FALSE(support::completes([] { support::raise_failure(support::FailureCode::PastEnd); }));
  try {
    // Raised directly this time: it can only be caught here because completes has ended the
    // handler it entered before.
    support::raise_failure(support::FailureCode::PastEnd);
  } catch (const support::Failure& failure) {
    EXPECT_EQ(failure.code, 62);
  }
}

}  // namespace
