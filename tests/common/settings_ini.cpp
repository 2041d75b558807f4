/*
 * Builds the text of a settings file from its fields, in the fixed order of its lines, and writes
 * it as test.ini.
 */
#include "common/settings_ini.h"

#include "common/files.h"

namespace test {

std::string SettingsIni::text() const {
  return crlf({"[Test]", warrior_dir, bench_dir, core_size, rounds, sequence, simulator, report, last_warrior, self,
               "[End]"});
}

std::string ini_number(int value) { return " " + std::to_string(value) + " "; }

void write_settings_ini(const std::filesystem::path& folder, const SettingsIni& ini) {
  write_file(folder / "test.ini", ini.text());
}

}  // namespace test
