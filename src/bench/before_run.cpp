// What a run makes sure of before it writes to the report.
#include "bench/bench.h"

#include "bench/file_numbers.h"
#include "bench/join.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "support/command.h"
#include "support/failure.h"
#include "support/files.h"

namespace bench {
namespace {

std::size_t lines_in(std::string_view name) {
  std::size_t count = 0;
  support::file_open(scratch_number, name, support::FileMode::Input);
  while (!support::file_at_end(scratch_number)) {
    support::file_read_line(scratch_number);
    ++count;
  }
  support::file_close(scratch_number);
  return count;
}

// A report that is missing, empty or a device has nothing to lose; the run's own open of it
// says why it cannot be made.
bool report_holds_lines(const settings::Settings& s) {
  bool holds = false;
  support::completes([&] {
    support::file_open(scratch_number, s.report_file, support::FileMode::Input);
    holds = support::file_length(scratch_number) > 0;
  });
  support::file_close(scratch_number);
  return holds;
}

// Whether the file's last byte ends a line; a file that cannot be read, or holds nothing,
// needs no line end.
bool ends_mid_line(std::string_view name) {
  std::optional<platform::DosHandle> handle;
  bool unfinished = false;
  try {
    handle = platform::dos_open(name, platform::DosAccess::Read);
    const std::uint32_t length = platform::dos_file_length(*handle);
    if (length > 0 && !platform::dos_is_device(*handle)) {
      char last = '\n';
      platform::dos_seek(*handle, length - 1);
      if (platform::dos_read(*handle, &last, 1) == 1) unfinished = last != '\n' && last != '\r';
    }
  } catch (const platform::DosFault&) {
    unfinished = false;
  }
  try {
    if (handle) platform::dos_close(*handle);
  } catch (const platform::DosFault&) {
    // Only read from: nothing is lost.
  }
  return unfinished;
}

}  // namespace

// The bench listed as the warrior folder is: into "results.tmp", which the batch file makes
// afresh for every warrior anyway.
std::size_t bench_warrior_count(const settings::Settings& s) {
  support::run_command(
      join({"dir /-p /on /b ", support::quote_name(join({s.bench_dir, "\\*.red"})), " > ", settings::results_file}));
  const std::size_t count = lines_in(settings::results_file);
  support::delete_file(settings::results_file);
  return count;
}

void check_run_needs(const settings::Settings& s) {
  if (lines_in(settings::warrior_list_file) == 0) support::raise_failure(support::FailureCode::FileNotFound);
  if (s.battle_self != "Enabled" && bench_warrior_count(s) == 0) support::raise_failure(support::FailureCode::FileNotFound);
  // Opened for appending and closed again, the previous report is left as it was; one that
  // does not take writing fails here, before the run empties it.
  if (!report_holds_lines(s)) return;
  support::file_open(scratch_number, s.report_file, support::FileMode::Append);
  support::file_close(scratch_number);
}

void end_unfinished_line(const settings::Settings& s, int report) {
  if (ends_mid_line(s.report_file)) support::file_end_line(report);
}

}  // namespace bench
