/*
 * Cuts a warrior list into contiguous slices and describes one slice in a key=value text file
 * named after its report. Slices go by position in the list, so joining them in index order gives
 * the list back.
 */
#include "bench/run_steps.h"

#include "bench/file_numbers.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

// Trimmed so that no leading blank stands between the equals sign and the number.
std::string number_field(support::Ext value) { return support::trim_left(support::number_text(value)); }

void write_field(std::string_view key, std::string_view value) {
  support::file_write_line(shard_number, support::concat_text(support::concat_text(key, "="), value));
}

}  // namespace

// Entry i goes to slice i * count / size, rounded down, so slice sizes differ by at most one. With
// 10 entries and 3 shards, entries 0 to 3 fall to shard 1, 4 to 6 to shard 2 and 7 to 9 to shard
// 3. With more shards than entries some slices are empty, and an empty list never reaches the
// division.
std::vector<std::string> shard_slice(const std::vector<std::string>& list, const Shard& shard) {
  std::vector<std::string> slice;
  const auto count = static_cast<std::size_t>(shard.count);
  const auto wanted = static_cast<std::size_t>(shard.index - 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i * count / list.size() == wanted) slice.push_back(list[i]);
  }
  return slice;
}

std::string shard_file_name(std::string_view report_file) { return support::concat_text(report_file, ".shard"); }

// key=value lines: the slice, then every setting the report's lines depend on. The list's
// length tells shards of different warrior folders apart.
void write_shard_file(const settings::Settings& s, const Shard& shard, std::size_t warriors, bool details) {
  support::file_open(shard_number, shard_file_name(s.report_file), support::FileMode::Output);
  write_field("shard", std::to_string(shard.index) + "/" + std::to_string(shard.count));
  write_field("warriors", std::to_string(warriors));
  write_field("core_size", number_field(s.core_size));
  write_field("rounds", number_field(s.rounds));
  write_field("sequence", s.battle_sequence);
  write_field("simulator", s.simulator);
  write_field("self", s.battle_self);
  write_field("details", details ? "yes" : "no");
  support::file_close(shard_number);
}

}  // namespace bench
