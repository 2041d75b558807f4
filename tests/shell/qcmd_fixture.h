// A scratch folder to run the interpreter in, with a folder of stand-in programs on PATH and
// COMSPEC naming qcmd, and the interpreter run as a child with no terminal at all.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "common/scratch_folder.h"

namespace shell_test {

struct RunResult {
  int status = -1;
  bool hung = false;
  std::string out;
  std::string err;
};

// Runs qcmd with the arguments in the current folder, in a session of its own with no
// controlling terminal, standard input an empty file. A run that does not end is killed and
// reported as hung.
RunResult run_qcmd(const std::vector<std::string>& arguments);
// The usual way the system runs a line: one argument "/C line".
RunResult run_line(std::string_view line);

using test::crlf;
using test::crlf_lines;
using test::names_in;
using test::read_file;
using test::write_file;

// The fake simulator's records, one per call, split at tabs.
std::vector<std::vector<std::string>> simulator_calls();

class QcmdTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Empties the work folder and enters it again.
  void fresh_work();
  // A file in the work folder, created with the given bytes.
  void make(const std::string& name, std::string_view bytes = {});
  // A stand-in program, named as given, in the folder on PATH.
  void install_simulator(const std::string& name);

  std::filesystem::path root_;
  std::filesystem::path work_;
  std::filesystem::path bin_;

 private:
  std::optional<test::TempDir> scratch_;
  std::filesystem::path old_directory_;
  std::string old_path_;
};

}  // namespace shell_test
