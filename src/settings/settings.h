// The settings a benchmark is configured by, the limits derived from them, the editing rules
// behind the menu keys, and the settings file that keeps them between uses.
#pragma once

#include <string>
#include <string_view>

#include "support/number.h"

namespace settings {

using support::Num;

struct Settings {
  std::string warrior_dir = "warriors";
  std::string bench_dir = "bench";
  Num core_size = 800;
  Num rounds = 200;
  std::string battle_sequence = "Fixed";
  std::string battle_self = "Disabled";
  std::string simulator = "PMARS";
  std::string report_file = "benchrep.txt";
  std::string last_warrior;
  const std::string settings_file = "test.ini";
  const std::string pmars_program = "pmars.exe";
  const std::string exhaust_program = "exhaust.exe";
};

// The one record of the program.
Settings& current();

struct SimLimits {
  Num max_processes = 800;
  Num max_cycles = 8000;
  Num min_distance = 20;
};

SimLimits derive_limits(const Settings& s);
std::string permutation_hint(const Settings& s, const SimLimits& limits);

void edit_warrior_dir(Settings& s, std::string_view typed);
void edit_bench_dir(Settings& s, std::string_view typed);
void cycle_core_size(Settings& s);
void edit_rounds(Settings& s, std::string_view typed);
void cycle_battle_sequence(Settings& s);
void toggle_battle_self(Settings& s);
void toggle_simulator(Settings& s);
void edit_report_file(Settings& s, std::string_view typed);

// "test.ini": loaded at start-up under a handler that ignores every failure, saved on exit.
void load_settings(Settings& s);
void save_settings(const Settings& s);

}  // namespace settings
