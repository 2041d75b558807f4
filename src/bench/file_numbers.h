// The numbers the run opens its files under. A number is free again once its file is closed,
// so files that are never open together share one; those open together have their own.
#pragma once

namespace bench {

// Open for the whole loop: the report, appended to after each warrior, and the warrior list.
inline constexpr int report_number = 1;
inline constexpr int warrior_list_number = 2;

// Open for a moment each, before the loop or between two warriors.
inline constexpr int battle_script_number = 1;  // while the battle script is written
inline constexpr int pmars_script_number = 3;   // while the PMARS wrapper is written
inline constexpr int scratch_number = 3;        // a listing or the report, read whole
inline constexpr int stop_probe_number = 3;     // the stop file, opened to see it is there
inline constexpr int shard_number = 3;          // a shard's account of its slice

// While a warrior's results are read: the simulator's output and its result lines.
inline constexpr int results_number = 3;
inline constexpr int filtered_results_number = 4;

// The details file, open beside the report for the whole loop.
inline constexpr int details_number = 5;

}  // namespace bench
