/*
 * Gives each test a temporary folder, makes it the current one, and for menu units also prepares
 * the failure state and the fake screen. Teardown runs in the reverse order.
 */
#include "common/scratch_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "common/failure_probe.h"
#include "common/fake_screen.h"
#include "support/failure.h"
#include "support/files.h"

namespace test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Write permission must return before the removal; the error_code overloads keep the destructor
  // from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void InScratchFolder::SetUp() {
  home_ = std::filesystem::current_path();
  folder_.emplace();
  std::filesystem::current_path(folder_->path());
}

void InScratchFolder::TearDown() {
  // Leaves the folder before it is deleted.
  std::filesystem::current_path(home_);
  folder_.reset();
}

void InMenuFolder::SetUp() {
  InScratchFolder::SetUp();
  program_screen();
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
}

void InMenuFolder::TearDown() {
  support::reset_failure_state();
  // Files are closed while their folder still exists, and a failure in closing is caught and then
  // reset.
  failure_of([] { support::file_close_all(); });
  support::reset_failure_state();
  InScratchFolder::TearDown();
}

}  // namespace test
