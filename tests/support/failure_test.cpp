#include "support/failure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/failure_probe.h"
#include "common/files.h"
#include "support/files.h"

namespace {

class Failures : public ::testing::Test {
 protected:
  void SetUp() override { support::reset_failure_state(); }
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
  EXPECT_EQ(test::read_file(name), "kept");
}

}  // namespace
