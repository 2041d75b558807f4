// The environment a DOS machine's start-up files would set up for the system.
#pragma once

#include <filesystem>

namespace launcher {

// COMSPEC names the bundled interpreter "qcmd" in `folder` unless it is set already, and
// `folder`, where the bundled simulators lie, is appended to PATH unless PATH holds it.
void prepare_dos_environment(const std::filesystem::path& folder);

// The running program, and the folder it lies in.
std::filesystem::path own_program(const char* argv0);
std::filesystem::path own_folder(const char* argv0);

// Where the interpreter and the simulators lie for a launcher in `own`: beside it in the build
// tree, else in the installed libexec folder relative to it (the same relation wherever the
// tree is installed).
std::filesystem::path helper_folder(const std::filesystem::path& own);

}  // namespace launcher
