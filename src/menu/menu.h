// The spine of the system: start-up, the main menu loop with its eighteen rows and its one
// table of keys, the exit, and the general failure handler.
#pragma once

namespace menu {

// What the program was started with, for every run of this use of it.
struct StartOptions {
  bool details = false;  // each run writes the details file beside the report
};

// The defaults, the settings file, then the menu loop; the program ends inside it.
[[noreturn]] void start_up(const StartOptions& options);

}  // namespace menu
