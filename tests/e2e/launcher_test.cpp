// The environment the launcher prepares before the system starts.
#include "launcher/dos_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace launcher {
namespace {

// Tells a missing variable from an empty one, which a plain string could not.
std::string value(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "(unset)" : v;
}

struct EnvCase {
  const char* name;
  const char* comspec_before;  // nullptr: unset
  const char* path_before;
  std::string comspec_after;
  std::string path_after;
};

// What a failing case shows for its parameter.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class DosEnvironment : public ::testing::TestWithParam<EnvCase> {};

// Both variables are set or removed first, so no case depends on what an earlier one left behind.
TEST_P(DosEnvironment, Prepared) {
  const EnvCase& test = GetParam();
  if (test.comspec_before == nullptr) {
    ::unsetenv("COMSPEC");
  } else {
    ::setenv("COMSPEC", test.comspec_before, 1);
  }
  if (test.path_before == nullptr) {
    ::unsetenv("PATH");
  } else {
    ::setenv("PATH", test.path_before, 1);
  }
  prepare_dos_environment("/opt/quorvane/bin");
  EXPECT_EQ(value("COMSPEC"), test.comspec_after) << test.name;
  EXPECT_EQ(value("PATH"), test.path_after) << test.name;
}

// COMSPEC is filled in only when it is unset, with qcmd in the given folder. The folder goes to
// the end of PATH unless it is already an entry. Entries are compared whole: "/opt/quorvane/bin2"
// begins with the folder's text but does not count as it. An unset or empty PATH becomes the
// folder alone, without a leading colon.
INSTANTIATE_TEST_SUITE_P(
    Launcher, DosEnvironment,
    ::testing::Values(
        EnvCase{"nothing set", nullptr, nullptr, "/opt/quorvane/bin/qcmd", "/opt/quorvane/bin"},
        EnvCase{"path appended", nullptr, "/usr/bin:/bin", "/opt/quorvane/bin/qcmd", "/usr/bin:/bin:/opt/quorvane/bin"},
        EnvCase{"comspec kept", "/opt/dos/command.com", "/usr/bin", "/opt/dos/command.com", "/usr/bin:/opt/quorvane/bin"},
        EnvCase{"folder already on the path", nullptr, "/opt/quorvane/bin:/usr/bin", "/opt/quorvane/bin/qcmd",
                "/opt/quorvane/bin:/usr/bin"},
        EnvCase{"a longer folder is another one", nullptr, "/opt/quorvane/bin2", "/opt/quorvane/bin/qcmd",
                "/opt/quorvane/bin2:/opt/quorvane/bin"},
        EnvCase{"empty path", nullptr, "", "/opt/quorvane/bin/qcmd", "/opt/quorvane/bin"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so blanks are
      // replaced.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// In the build tree the interpreter lies beside the launcher; installed, in libexec.
TEST(Launcher, HelperFolderIsBesideInTheBuildTreeElseTheInstalledOne) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "quorvane_helper_folder";
  // Clears what an interrupted earlier run may have left, since a stray qcmd would change the
  // answer.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "build" / "bin");
  // The presence of this file is what separates the two cases; its content is a mere line end.
  std::ofstream(root / "build" / "bin" / "qcmd").put('\n');
  std::filesystem::create_directories(root / "prefix" / "bin");
  EXPECT_EQ(helper_folder(root / "build" / "bin"), root / "build" / "bin");
  // The libexec folder was not created, so the answer is worked out from the path without asking
  // that it exist.
  EXPECT_EQ(helper_folder(root / "prefix" / "bin"), root / "prefix" / "libexec" / "quorvane");
  std::filesystem::remove_all(root);
}

TEST(Launcher, OwnFolderIsWhereTheTestLies) {
  // The argument names no real program, yet the folder found must hold this test's own binary,
  // launcher_tests.
  const auto folder = own_folder("ignored");
  EXPECT_TRUE(std::filesystem::exists(folder / "launcher_tests"));
}

}  // namespace
}  // namespace launcher
