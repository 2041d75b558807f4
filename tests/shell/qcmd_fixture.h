// A scratch folder to run the interpreter in, with a folder of stand-in programs on PATH and
// COMSPEC naming qcmd, and the interpreter run as a child with no terminal at all.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// Lines written with CR LF ends, as the system writes batch files.
std::string dos_lines(const std::vector<std::string>& lines);
// The names in a folder, sorted, for "nothing else was created".
std::vector<std::string> folder_names(const std::filesystem::path& folder);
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
  std::filesystem::path old_directory_;
  std::string old_path_;
};

}  // namespace shell_test
