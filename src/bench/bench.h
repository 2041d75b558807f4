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
  Num points = 0;  // summed over the battles: 3 a win, 1 a tie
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
// Appending reconciles the file with the report first: for each report line a whole group of
// that warrior's rows (fought again when they are not whole), nothing else.
void open_details(const settings::Settings& s, DetailsStart start);
void write_details(const settings::Settings& s, const Tally& tally);
// Rows written elsewhere, whole, as write_details writes them.
void write_details_rows(std::string_view rows);
inline constexpr std::string_view details_header =
    "warrior\topponent\twins\tlosses\tties\tpoints\topponent_points\trounds\tcore_size\tsequence\tsimulator\n";

// The ".red" files of the bench folder, as the batch file's loop finds them.
std::size_t bench_warrior_count(const settings::Settings& s);

// Before "R" touches the report or the details file: the warrior list names a warrior, the
// bench holds one unless battle self is on, and an existing report takes writing. A lack
// raises the code the run would have ended with later, the previous report still whole.
void check_run_needs(const settings::Settings& s);
// Before "C" appends to the report, open as file `report`: a last line that lacks its line
// end gets one, so that the next report line starts a line of its own.
void end_unfinished_line(const settings::Settings& s, int report);

// How sure a score is: the 95% margin of a warrior's score, from each battle's wins, losses
// and ties. A round gives the tested warrior 3 points for a win, 1 for a tie and 0 for a loss.

// One battle's rounds by what they gave the tested warrior.
struct BattleRounds {
  Num wins = 0;
  Num losses = 0;
  Num ties = 0;
  // How the rounds' placements were drawn: 0 where each round draws its own (Random, Fixed),
  // otherwise the number of (position, first mover) pairs that Permutate deals out without
  // dealing one twice before all have been dealt.
  Num placements = 0;
};

// A warrior's battles as its margin needs them, kept battle by battle: the battles of several
// shards put together give the margin that one run of them all gives.
struct WarriorRounds {
  std::vector<BattleRounds> battles = {};
  // Battles with points but no counts of rounds (a simulator that printed no "Results:"
  // line): they count in the score, and leave its margin unknown.
  Num without_counts = 0;
  // The points of every battle that counts in the score.
  Num points = 0;
};

// The placements Permutate deals from under these settings (the number the menu's hint
// shows); 0 for every other battle sequence, and under Exhaust, which is given no -P.
Num placements_dealt(const settings::Settings& s);

// A battle's rounds from what the simulator said; nothing where it gave no counts, or counts
// no battle could give. Exhaust reports wins and ties: the rest of the rounds set are losses.
std::optional<BattleRounds> battle_rounds(const settings::Settings& s, const Outcome& outcome);

// The battles of a warrior just read, those without a result left out as the score leaves
// them out.
WarriorRounds warrior_rounds(const settings::Settings& s, const Tally& tally);

// Adds the battles of a shard to those of the same warrior.
void add_rounds(WarriorRounds& into, const WarriorRounds& more);

// 1.96 standard errors of the score; nothing where it cannot be known (a battle without
// counts, a battle of fewer than two rounds drawn at random, no battle at all). It does not
// depend on the order of the battles.
std::optional<Num> score_margin(const WarriorRounds& rounds);

// A warrior's totals for a row of its own. battles counts every battle in the score; wins,
// losses, ties and rounds are those of the battles with counts.
struct WarriorSummary {
  Num wins = 0;
  Num losses = 0;
  Num ties = 0;
  Num battles = 0;
  Num rounds = 0;
};
WarriorSummary summarise(const WarriorRounds& rounds);

// The table for programs: a row per warrior with its score, the score's margin and its totals,
// tab-separated, in UTF-8 with LF line ends. An unknown margin is an empty field.
inline constexpr std::string_view margin_table_header = "warrior\tscore\tmargin\twins\tlosses\tties\tbattles\trounds\n";
// The score as a report line shows it, without the zeros that pad it to three digits (82.00).
std::string report_score_field(std::string_view report_line);
// A name as a field of the details file and of the table: UTF-8, a control character a blank.
std::string name_field(std::string_view cp437_name);
// One row with its line end; the warrior's name already a field (name_field).
std::string margin_table_row(std::string_view warrior_field, std::string_view score, const WarriorRounds& rounds);

// A details file read back: every warrior in the order of its first row, with the battles of
// all its rows. A line that is not a row of the file's columns is not guessed at: its number
// (1-based, the header is line 1) is kept, so that the caller can name it.
struct WarriorDetails {
  std::string warrior;
  WarriorRounds rounds = {};
};
struct DetailsRead {
  std::vector<WarriorDetails> warriors = {};
  std::vector<std::size_t> unreadable_lines = {};
};
DetailsRead parse_details(std::string_view text);
DetailsRead read_details(std::string_view name);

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
  WarriorRounds rounds = {};                 // its battles, for the score's margin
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
