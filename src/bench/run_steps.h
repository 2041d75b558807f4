// The steps of a run that live apart from its loop: the shard's description, and the workers of
// a run of more than one job.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"

namespace bench {

// One warrior against the whole bench: the battle script run for it, its output in the results
// file; then the results read into its tally, by the reader of the simulator in the settings.
void play_bench(const settings::Settings& s, std::string_view warrior);
Tally read_results(const settings::Settings& s);

void write_shard_file(const settings::Settings& s, const Shard& shard, std::size_t warriors, bool details);

// One warrior's outcome from its worker.
struct WorkerResult {
  enum class Kind { Done, CutShort, Failed };
  Kind kind = Kind::CutShort;
  std::string report_line;
  std::string details_rows;  // the rows of its details file, without the header
  std::vector<std::string> without_result;
  WarriorRounds rounds;  // read back from its details rows
  int failure_code = 0;
};

// The warriors of a run benchmarked by up to `jobs` workers at once, each worker always in the
// same folder of its own beside the report, so that no two share a temporary file. The results
// are handed out in the warriors' order.
class ParallelRun {
 public:
  ParallelRun(const settings::Settings& s, const RunOptions& options, const std::vector<std::string>& names);
  ~ParallelRun();
  ParallelRun(const ParallelRun&) = delete;
  ParallelRun& operator=(const ParallelRun&) = delete;

  // Waits for the warrior `index`; a stop that comes meanwhile starts no further warrior.
  WorkerResult wait_for(std::size_t index, RunEvents& events);
  // No further warrior starts; those under way run to their end.
  void stop();

 private:
  void work(std::size_t slot);
  WorkerResult run_worker(const std::string& folder, const std::string& warrior) const;

  settings::Settings worker_settings_;
  const RunOptions& options_;
  const std::vector<std::string>& names_;
  std::vector<std::string> folders_;
  std::vector<std::optional<WorkerResult>> results_;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace bench
