// What a user runs as `quorvane`: it prepares the environment as a DOS machine's start-up files
// would, then starts the system in the current directory. Only the launcher speaks POSIX for
// the system; the system itself reads no option and no variable of its own.
#include "dos_environment.h"
#include "menu/menu.h"

int main(int, char** argv) {
  launcher::prepare_dos_environment(launcher::own_folder(argv[0]));
  menu::start_up();
}
