// The second front door beside the menu: a benchmark run without a keyboard, for scripts,
// optimizers and many machines, and the joining of the reports of a run split into shards.
// Each returns the program's exit status.
#pragma once

#include <span>
#include <string>

namespace headless {

inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_interrupted = 130;

struct DoorOptions {
  std::string own_program;  // this program, which a run of several jobs starts as its workers
  bool details = false;     // the environment asked for the details file
};

// `quorvane run [FLAG...]`, the flags as given after "run".
int run(std::span<const std::string> arguments, const DoorOptions& door);

// `quorvane merge OUT PART...`.
int merge(std::span<const std::string> arguments);

// The flags of `run`, one a line, for `quorvane run --help`.
void print_run_help();

}  // namespace headless
