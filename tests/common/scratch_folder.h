// Folders of a test's own: one to hand to a child program, or one the test itself works in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it (even
// when a test took its write permission away).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Each test runs in a folder of its own as its current folder, as the system works in the
// current folder; ctest runs the cases side by side.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& folder() const { return folder_->path(); }

 private:
  std::filesystem::path home_;
  std::optional<TempDir> folder_;
};

// A scratch folder as the menu's units find the system: the general handler in force, so a
// failure arrives as support::Failure carrying its code, and the program's fake screen in the
// terminal's place for a unit that hands the console to a child program.
class InMenuFolder : public InScratchFolder {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace test
