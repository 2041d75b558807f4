// The spine of the system: start-up, the main menu loop with its eighteen rows and its one
// table of keys, the exit, and the general failure handler.
#pragma once

#include <string>

#include "settings/settings.h"

namespace menu {

// The defaults, the settings file, then the menu loop; the program ends inside it.
[[noreturn]] void start_up();

// Passes of the menu until one of them ends the program ("X", a failure, the interrupt key).
[[noreturn]] void run_menu();

// Clears the screen and writes the eighteen menu rows for the settings, the limits of this
// pass and the permutation hint.
void draw_menu(const settings::Settings& s, const std::string& hint);

// Waits for a key and leaves it, upper-cased, in menu_key().
void read_menu_key();

// The menu's last key, upper-cased; the benchmark run stores the keys it drains here too.
std::string& menu_key();

// The limits of the current pass, derived from the core size at its start.
const settings::SimLimits& pass_limits();

// "Error" and the code, all files closed, the end of the program.
[[noreturn]] void general_failure_handler(int code);

// The commands that other parts carry out; each returns to start a new pass.
void run_benchmark_command();
void continue_benchmark_command();
void view_report_command();
void view_sorted_report_command();

}  // namespace menu
