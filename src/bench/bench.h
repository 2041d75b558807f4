// The benchmark: the simulator command line and the batch files that fight one warrior
// against the whole bench, the reading of the simulator's results into a score and a report
// line, and the "R" and "C" commands that run the warriors of the warrior directory in turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "support/number.h"

namespace bench {

using support::Num;

// Writes "pmarstmp.bat" (PMARS only) and "benchtmp.bat" and has the interpreter list the
// warrior directory into "warlst.tmp". All files are closed again when it returns.
void build_scripts(const settings::Settings& s, const settings::SimLimits& limits);

// The simulator program and its options, ending in a blank; the battle's two warriors follow.
std::string simulator_command(const settings::Settings& s, const settings::SimLimits& limits);

// What the simulator said about one battle, the tested warrior's side first. PMARS's
// "Results:" line gives the wins, losses and ties; Exhaust gives wins and ties only.
struct Outcome {
  Num points = 0;
  Num opponent_points = 0;
  std::optional<Num> wins;
  std::optional<Num> losses;
  std::optional<Num> ties;
};

struct Battle {
  // The opponent's file name, as the batch file's line before the battle named it; empty
  // where "results.tmp" does not say.
  std::string opponent;
  // Nothing when the simulator gave no result (a warrior that does not assemble).
  std::optional<Outcome> outcome;
};

// The points of one warrior over its battles, read from "results.tmp". Only battles with a
// result are counted; every battle is in fought, in the order it was fought.
struct Tally {
  Num score = 0;
  Num battles = 0;
  std::vector<Battle> fought = {};
};

// The line the batch file writes into "results.tmp" before each battle starts with this,
// followed by the opponent's path.
inline constexpr std::string_view battle_marker = "Opponent: ";

void score_exhaust_results(Tally& tally);
// Keeps only the lines a battle's result is read from (through "result1.tmp", which then
// replaces "results.tmp"): the battle lines, the two lines ending in "scores" and the points,
// and the "Results:" line. The points are the number at the end of the tested warrior's line,
// whatever the warrior's name says.
void score_pmars_results(Tally& tally);

// The points per battle scaled to 100 rounds, cut to hundredths.
Num normalise_score(const Tally& tally, Num rounds);

// ddd.dd, two blanks, the name in a field of 13, one blank, a star for every five points.
std::string format_report_line(Num score, std::string_view warrior);

// The opponents of the warrior just read whose battles gave no result: they are not counted in
// its score.
std::vector<std::string> battles_without_result(const Tally& tally);

// The details file: the report's name with ".tsv" added, a row per battle, written when the run
// is asked for it. Opened at the start of a run, afresh with its header or for appending, and
// kept open as file 5 until the run's files are closed.
enum class DetailsStart { Afresh, Append };
// Whether the environment asks for the details file (QUORVANE_DETAILS set, and neither empty
// nor "0"); read once, at the start of the program.
bool details_wanted();
std::string details_file_name(const settings::Settings& s);
void open_details(const settings::Settings& s, DetailsStart start);
void write_details(const settings::Settings& s, const Tally& tally);
// Rows written elsewhere, whole, as write_details writes them.
void write_details_rows(std::string_view rows);
inline constexpr std::string_view details_header =
    "warrior\topponent\twins\tlosses\tties\tpoints\topponent_points\trounds\tcore_size\tsequence\tsimulator\n";

// --- A benchmark run: "R" and "C" from the menu, and the run without a keyboard. ---

enum class RunStart { Afresh, Continue };

// The K-th of N fixed slices of the warrior list: warriors i (from 0) with i * N / total == K - 1,
// so the slices are in the list's order, one after the other, and differ in size by one at most.
struct Shard {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// Benchmarks one warrior in a folder of its own: the program, and the arguments that have it
// write, for that warrior alone, its report line to worker_report in that folder (and, when
// details is true, its details rows beside it), with the settings given (whose folders are
// already named from the worker's folder). Given to a run of more than one job.
struct Worker {
  std::string program;
  std::vector<std::string> (*arguments)(const settings::Settings& s, std::string_view warrior, bool details) = nullptr;
};
inline constexpr std::string_view worker_report = "benchrep.txt";
// A worker that fails writes the failure's code there, in its folder, and ends with status 1.
inline constexpr std::string_view worker_failure_file = "failure.txt";

struct RunOptions {
  RunStart start = RunStart::Afresh;
  bool details = false;
  int jobs = 1;         // warriors benchmarked at once; more than one needs a worker
  Worker worker = {};
  std::optional<Shard> shard;
  // Only this warrior of the list (or of the slice), as a worker benchmarks it.
  std::optional<std::string> only_warrior;
};

// What the run tells the one who started it.
struct RunStarted {
  std::size_t warriors = 0;  // to be benchmarked in this run
};

struct WarriorDone {
  std::size_t number = 0;  // 1 for the first warrior of this run
  std::size_t warriors = 0;
  std::string_view warrior;
  std::string_view report_line;
  std::vector<std::string> without_result;  // opponents whose battles gave no result
};

enum class RunEnd {
  Finished,       // every warrior of the list, or of the slice, was benchmarked
  Stopped,        // a stop was asked for; every finished warrior is in the report
  CantContinue,   // "C": the resume position is not in the list
  AllDone,        // "C": the resume position was the list's last warrior
  NothingToRun,   // "C" with no resume position: nothing was done
  Refused,        // the run could not start; refused() said why
};

// A run's events, each shown in the way of the door that started the run: the menu on its
// screen, the run without a keyboard as lines on its standard streams.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // The run could not start (the report's name, another run in this folder).
  virtual void refused(std::string_view why) = 0;
  virtual void started(const RunStarted& run) = 0;
  virtual void warrior_done(const WarriorDone& done) = 0;
  // Asked after each warrior's battles: whether a stop came while they ran that may have cut
  // them short (a signal that reached the simulator too), so that the warrior is not finished.
  virtual bool interrupted() = 0;
  // Asked after each warrior: whether the one who started the run wants it stopped.
  virtual bool stop_wanted() = 0;
  // A stop was asked for, by stop_wanted or by the sentinel file's going: no warrior is started
  // after this.
  virtual void stop_asked() = 0;
  // Called once, last, with the temporary files gone; not after refused(), nor when a failure
  // ended the run.
  virtual void finished(RunEnd end) = 0;
};

// Runs the benchmark on `s`: its warrior list, from the start or after last_warrior, which
// then names each warrior as it is finished. A failure is raised as it comes, with the general
// handler in force, and the temporary files stay as they were.
RunEnd run_benchmark(settings::Settings& s, const RunOptions& options, RunEvents& events);

// The warriors of `list` that the shard takes, in their order.
std::vector<std::string> shard_slice(const std::vector<std::string>& list, const Shard& shard);

// A shard's description beside its report (the report's name with ".shard" added): its slice
// and the settings its results depend on, so that merge can check the shards belong together.
std::string shard_file_name(std::string_view report_file);

}  // namespace bench
