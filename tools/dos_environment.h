// The environment a DOS machine's start-up files would set up for the system.
#pragma once

#include <filesystem>

namespace launcher {

// COMSPEC names the bundled interpreter "qcmd" in `folder` unless it is set already, and
// `folder`, where the bundled simulators lie, is appended to PATH unless PATH holds it.
void prepare_dos_environment(const std::filesystem::path& folder);

// The folder the running program lies in.
std::filesystem::path own_folder(const char* argv0);

}  // namespace launcher
