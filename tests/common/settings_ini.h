// "test.ini" as the program writes it: eleven CR LF lines, the numbers with a blank either side.
#pragma once

#include <filesystem>
#include <string>

namespace test {

struct SettingsIni {
  std::string warrior_dir = "warriors";
  std::string bench_dir = "bench";
  std::string core_size = " 800 ";
  std::string rounds = " 200 ";
  std::string sequence = "Fixed";
  std::string simulator = "PMARS";
  std::string report = "benchrep.txt";
  std::string last_warrior;
  std::string self = "Disabled";

  std::string text() const;
};

// A number as the settings file holds it.
std::string ini_number(int value);

// Writes folder/test.ini.
void write_settings_ini(const std::filesystem::path& folder, const SettingsIni& ini);

}  // namespace test
