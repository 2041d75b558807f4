// The spine of the system: start-up, the main menu loop with its eighteen rows and its one
// table of keys, the exit, and the general failure handler.
#pragma once

namespace menu {

// The defaults, the settings file, then the menu loop; the program ends inside it.
[[noreturn]] void start_up();

}  // namespace menu
