// The settings record, the limits derived from the core size, and the editing rules of the
// menu keys 1 to 8. Every test is exact: texts are compared byte for byte and numbers by
// equality, so a value the settings file brought in that is none of the listed ones takes the
// "any other value" branch.
#include "settings.h"

#include <array>

#include "platform/cp437.h"
#include "support/files.h"
#include "support/text.h"

namespace settings {
namespace {

using support::compare_text;
using support::store;

std::string trimmed(std::string_view typed) { return support::trim_left(support::trim_right(typed)); }

constexpr std::array<std::string_view, 9> run_files = {
    results_file, filtered_results_file, warrior_list_file, battle_script, pmars_script,
    stop_file,    run_lock_file,         view_script,       sorted_report_file};

}  // namespace

bool names_a_run_file(std::string_view report_file) {
  for (const std::string_view name : run_files) {
    if (support::same_file_name(report_file, name)) return true;
  }
  return false;
}

namespace {

constexpr std::size_t max_name_length = 255;

// Checks the whole name in code page 437 bytes, then each part between separators in UTF-8, where
// one character can take several bytes. A part of 128 letters of two bytes each comes to 256 and
// is refused, though the name has only 128 characters.
bool fits_the_file_system(std::string_view name) {
  if (name.size() > max_name_length) return false;
  std::size_t start = 0;
  // With <= the loop also looks at the empty part after a trailing separator; it ends once start
  // is one past the size.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (platform::cp437_to_utf8(name.substr(start, end - start)).size() > max_name_length) return false;
    start = end + 1;
  }
  return true;
}

constexpr std::string_view unkept = " holds a double quote that the settings file would not give back";

}  // namespace

// Trims as the folder editors do, so the text judged is the text they would store. An empty name
// is no problem here; the editors skip it themselves.
std::string folder_name_problem(std::string_view typed) {
  const std::string value = trimmed(typed);
  if (settings_file_keeps(value)) return std::string();
  return support::concat_text(value, unkept);
}

// The name is judged untrimmed because edit_report_file stores it exactly as typed, blanks
// included.
std::string report_name_problem(std::string_view typed) {
  if (typed.empty()) return std::string();
  if (names_a_run_file(typed)) return support::concat_text(typed, " is reserved for a temporary file");
  if (!fits_the_file_system(typed)) return "too long for a file name (255 characters)";
  if (!settings_file_keeps(typed)) return support::concat_text(typed, unkept);
  return std::string();
}

bool simulator_is_pmars(const Settings& s) { return compare_text(s.simulator, "PMARS"); }
bool simulator_is_exhaust(const Settings& s) { return compare_text(s.simulator, "Exhaust"); }

Settings& current() {
  static Settings the_settings;
  return the_settings;
}

// Starts from the limits for 800, which therefore also serve a size such as 1000 that matches
// neither test.
SimLimits derive_limits(const Settings& s) {
  SimLimits limits{800, 8000, 20};
  if (s.core_size == 8000) limits = SimLimits{8000, 80000, 100};
  if (s.core_size == 80) limits = SimLimits{80, 800, 5};
  return limits;
}

// Works out 2 * (core size - 2 * minimum distance + 1), passing each step through store. For 8000
// and 100 the steps are 200, 7800, 7801 and 15602, so the hint reads "opt rounds =15602"; other
// sequences than Permutate get an empty hint.
std::string permutation_hint(const Settings& s, const SimLimits& limits) {
  if (!compare_text(s.battle_sequence, "Permutate")) return std::string();
  const Num t = store(2 * static_cast<support::Ext>(limits.min_distance));
  const Num u = store(static_cast<support::Ext>(s.core_size) - t);
  const Num w = store(static_cast<support::Ext>(u) + 1);
  const Num v = store(2 * static_cast<support::Ext>(w));
  return support::concat_text(support::concat_text(" (opt rounds =", support::number_text(v)), ")");
}

// A blank or refused entry leaves the folder as it was, without a message; the reason comes from
// folder_name_problem.
void edit_warrior_dir(Settings& s, std::string_view typed) {
  std::string value = trimmed(typed);
  if (!value.empty() && folder_name_problem(value).empty()) s.warrior_dir = std::move(value);
}

void edit_bench_dir(Settings& s, std::string_view typed) {
  std::string value = trimmed(typed);
  if (!value.empty() && folder_name_problem(value).empty()) s.bench_dir = std::move(value);
}

// Goes 800, 8000, 80 and back to 800; a size that is none of these also becomes 800.
void cycle_core_size(Settings& s) {
  if (s.core_size == 800) {
    s.core_size = 8000;
    return;
  }
  if (s.core_size == 8000) {
    s.core_size = 80;
    return;
  }
  s.core_size = 800;
}

void edit_rounds(Settings& s, std::string_view typed) {
  const std::string value = trimmed(typed);
  if (value.empty()) return;
  // Storing a value beyond single precision raises 6 and leaves rounds as it was.
  s.rounds = store(support::parse_number(value));
}

// Exhaust is held to Random. Otherwise the order is Random, Fixed, Permutate, and Permutate or an
// unknown text leads back to Random.
void cycle_battle_sequence(Settings& s) {
  if (simulator_is_exhaust(s)) {
    s.battle_sequence = "Random";
    return;
  }
  if (compare_text(s.battle_sequence, "Random")) {
    s.battle_sequence = "Fixed";
    return;
  }
  if (compare_text(s.battle_sequence, "Fixed")) {
    s.battle_sequence = "Permutate";
    return;
  }
  s.battle_sequence = "Random";
}

void toggle_battle_self(Settings& s) {
  s.battle_self = compare_text(s.battle_self, "Disabled") ? "Enabled" : "Disabled";
}

void toggle_simulator(Settings& s) {
  if (simulator_is_exhaust(s)) {
    s.simulator = "PMARS";
    return;
  }
  s.simulator = "Exhaust";
  // Keeps the sequence within what cycle_battle_sequence permits for Exhaust. Switching back to
  // PMARS leaves it at Random, as the earlier choice is not remembered.
  s.battle_sequence = "Random";
}

void edit_report_file(Settings& s, std::string_view typed) {
  if (typed.empty() || !report_name_problem(typed).empty()) return;
  s.report_file = std::string(typed);
}

}  // namespace settings
