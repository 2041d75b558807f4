/*
 * Runs a benchmark from command-line flags, without the menu or a keyboard. run() reads the flags,
 * loads test.ini and lays the flags over it, checks folders and report, and hands the settings to
 * bench::run_benchmark with a Printer that turns its events into lines. What the Printer has
 * recorded by the end decides the resume position, the last message and the exit status. A worker
 * started by a run of several jobs takes the same path but reads no test.ini, prints no report
 * lines and leaves a failure code in a file.
 */
#include "headless/headless.h"

#include <chrono>
#include <cstdio>

#include "headless/door.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/terminal.h"
#include "platform/unattended.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"

namespace headless {
namespace {

// The number the door opens its own files under, one at a time and with no run's file open:
// the report, to see that it can be written, and a worker's failure code.
constexpr int door_file_number = 1;

using Clock = std::chrono::steady_clock;

// For messages and progress; standard output is kept for report lines and table rows, which other
// programs may read.
void say(std::string_view line) { platform::write_error(std::string(line) + "\n"); }

// Folder and warrior names are held in code page 437 and have to be converted before they are
// printed.
std::string shown(std::string_view cp437) { return platform::cp437_to_utf8(cp437); }

// The console of a run nobody watches: it shows nothing and has no keys. The interpreter and the
// simulators it starts write to the standard streams, which lie elsewhere.
class NoScreen final : public platform::Screen {
 public:
  // Returns at once without waiting out the given time, as no key can ever come.
  std::optional<unsigned char> read_byte(std::chrono::milliseconds) override { return std::nullopt; }
  // A stop comes by signal instead, which Printer::interrupted() reports.
  bool interrupt_requested() const override { return false; }
  int width() const override { return 80; }
  void clear() override {}
  void put(platform::Position, unsigned char) override {}
  void scroll_window() override {}
  void show_cursor(platform::Position) override {}
  void hide_cursor() override {}
  void flush(platform::Position) override {}
  void discard_input() override {}
  void hand_over(platform::Position) override {}
  void take_back() override {}
  void restore(platform::Position) override {}
};

// Hours appear only from 3600 seconds on: 125 seconds give 2:05, and 3725 give 1:02:05, from 3725
// / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5.
std::string clock_text(Clock::duration span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

enum class Progress { Shown, Quiet };
// A worker's lines are read from its report by the run that started it.
enum class Lines { Printed, Kept };

// A warrior's line on standard output: its report line, or its row of the table.
std::string output_line(Format format, const bench::WarriorDone& done) {
  // The report line is code page 437 and without a line end, so both are seen to here; the table
  // row is passed on as margin_table_row() builds it.
  if (format == Format::Report) return shown(done.report_line) + "\n";
  return bench::margin_table_row(bench::name_field(done.warrior), bench::report_score_field(done.report_line), done.rounds);
}

// The run's events as lines: each report line on standard output as its warrior finishes, and
// the progress on standard error, one line rewritten in place on a terminal.
class Printer final : public bench::RunEvents {
 public:
  Printer(Progress progress, Lines lines, Format format)
      : progress_(progress), lines_(lines), format_(format), terminal_(platform::error_is_terminal()) {}

  // Copied, because the view may not outlive the call and exit_for() prints the words after the
  // run.
  void refused(std::string_view why) override { refusal_ = std::string(why); }

  // Sets the clock and the total that the progress line counts with, and writes the table's header
  // ahead of its first row. The line for 0 warriors is shown only on a terminal, so a log begins
  // with the first finished warrior.
  void started(const bench::RunStarted& run) override {
    started_ = true;
    warriors_ = run.warriors;
    start_ = Clock::now();
    if (lines_ == Lines::Printed && format_ == Format::Tsv) platform::write_output(std::string(bench::margin_table_header));
    if (terminal_) show_progress(0);
  }

  void warrior_done(const bench::WarriorDone& done) override {
    // Recorded before anything is printed: run() resumes after this warrior if a later one fails.
    last_finished_ = std::string(done.warrior);
    any_finished_ = true;
    if (lines_ == Lines::Kept) return;
    // The progress line has no line end, and both streams may share one terminal, so it is wiped
    // before other lines are written and drawn again after them.
    clear_progress();
    for (const std::string& opponent : done.without_result) {
      say("No result, not counted: " + shown(done.warrior) + " against " + shown(opponent));
    }
    platform::write_output(output_line(format_, done));
    show_progress(done.number);
  }

  bool interrupted() override { return platform::stop_signal() != 0; }
  bool stop_wanted() override { return interrupted(); }
  void stop_asked() override { stopped_ = true; }

  // The last state of the progress line stays on the terminal.
  void finished(bench::RunEnd end) override {
    // Ends the line left open on the terminal, so that the closing message starts on a line of its
    // own.
    end_ = end;
    if (!terminal_ || !line_shown_) return;
    platform::write_error("\n");
    line_shown_ = false;
  }

  // Before a message of the door's own.
  void clear_progress() {
    if (!terminal_ || !line_shown_) return;
    platform::write_error("\r\x1b[K");
    line_shown_ = false;
  }

  bool started() const { return started_; }
  bool stopped() const { return stopped_; }
  bool any_finished() const { return any_finished_; }
  const std::string& last_finished() const { return last_finished_; }
  const std::optional<std::string>& refusal() const { return refusal_; }
  std::optional<bench::RunEnd> end() const { return end_; }

 private:
  // Off a terminal every call adds a line; on one the same line is overwritten.
  void show_progress(std::size_t done) {
    if (progress_ == Progress::Quiet) return;
    const Clock::duration elapsed = Clock::now() - start_;
    std::string line = "warrior " + std::to_string(done) + " of " + std::to_string(warriors_) + ", " +
                       clock_text(elapsed) + " elapsed";
    // With 0 done there is no average to go by, and the division would fail; with all done nothing
    // is left. Otherwise the average so far is carried forward: 4 of 10 warriors in 120 seconds
    // make 30 each, so 6 more give "about 3:00 left".
    if (done > 0 && done < warriors_) {
      const auto left = elapsed / static_cast<long>(done) * static_cast<long>(warriors_ - done);
      line += ", about " + clock_text(left) + " left";
    }
    if (!terminal_) {
      say(line);
      return;
    }
    // The carriage return goes back to the start of the line, and the escape sequence clears what
    // a longer earlier text would leave behind.
    platform::write_error("\r" + line + "\x1b[K");
    line_shown_ = true;
  }

  Progress progress_;
  Lines lines_;
  Format format_;
  bool terminal_;
  // True while an unfinished progress line stands on the terminal; it keeps finished() and
  // clear_progress() from writing when there is none.
  bool line_shown_ = false;
  bool started_ = false;
  bool stopped_ = false;
  // Kept beside the name so that "none yet" does not depend on an empty name.
  bool any_finished_ = false;
  std::size_t warriors_ = 0;
  Clock::time_point start_{};
  std::string last_finished_;
  std::optional<std::string> refusal_;
  std::optional<bench::RunEnd> end_;
};

// A failure of the door's own checks: the code and the words that say what was wrong.
struct Refusal {
  int code = 0;
  std::string words;
};

// Returns the exit status, so that run() can print and leave in one statement.
int fail(const Refusal& refusal) {
  say("Error " + std::to_string(refusal.code) + ": " + refusal.words);
  return exit_failed;
}

enum class FolderState { Missing, NoWarriors, HasWarriors };

// A plain file under the name, or a name that cannot be resolved, counts as Missing just as an
// absent folder does; callers need not catch a DosFault.
FolderState folder_state(std::string_view dos_folder) {
  try {
    const platform::HostPath path = platform::resolve_dos_name(dos_folder);
    if (!path.exists || !path.is_directory) return FolderState::Missing;
    return platform::list_dos_directory(dos_folder, "*.red").empty() ? FolderState::NoWarriors : FolderState::HasWarriors;
  } catch (const platform::DosFault&) {
    return FolderState::Missing;
  }
}

// What "R" would find out only part-way, after it had emptied the report: checked first, so
// that a run that cannot work changes nothing.
std::optional<Refusal> check_before_run(const settings::Settings& s, bool continue_run) {
  constexpr int file_not_found = support::code_number(support::FailureCode::FileNotFound);
  const FolderState warriors = folder_state(s.warrior_dir);
  if (warriors == FolderState::Missing) return Refusal{file_not_found, "the warrior directory " + shown(s.warrior_dir) + " was not found"};
  if (warriors == FolderState::NoWarriors) return Refusal{file_not_found, "the warrior directory " + shown(s.warrior_dir) + " holds no .red file"};
  const FolderState bench = folder_state(s.bench_dir);
  if (bench == FolderState::Missing) return Refusal{file_not_found, "the bench directory " + shown(s.bench_dir) + " was not found"};
  // With battles of a warrior against itself there is something to run even when no opponent is
  // there. The folder itself must still exist.
  if (bench == FolderState::NoWarriors && s.battle_self != "Enabled") {
    return Refusal{file_not_found, "the bench directory " + shown(s.bench_dir) + " holds no .red file"};
  }
  // A continued run adds to its report instead of emptying it, so the trial opening is left out.
  if (continue_run) return std::nullopt;
  // Opened for appending and closed again, the report is as it was (or there, empty).
  try {
    support::file_open(door_file_number, s.report_file, support::FileMode::Append);
    support::file_close(door_file_number);
  } catch (const support::Failure& failure) {
    // As in the other handlers here, resume_at() comes before any further file call.
    support::resume_at();
    support::file_close_all();
    return Refusal{failure.code, "the report file " + shown(s.report_file) + " cannot be written (" +
                                     std::string(failure_meaning(failure.code)) + ")"};
  }
  return std::nullopt;
}

// The files a run makes in this folder, when a failure ended it part-way.
void remove_run_files() {
  for (const std::string_view name : {settings::results_file, settings::filtered_results_file, settings::warrior_list_file,
                                      settings::battle_script, settings::pmars_script, settings::stop_file}) {
    // Each file has a completes() call of its own, so the deletions are tried one by one and not
    // as a single block.
    support::completes([name] { support::delete_file(name); });
  }
}

// The resume position goes into test.ini as "X" keeps it; every other line of it stays as the
// file holds it, whatever this run's flags were.
void keep_resume_position(const std::string& last_warrior) {
  // Read afresh from test.ini instead of taken from the run's settings, which hold the flags'
  // values: after a run with --rounds 500, saving those would make 500 the lasting value.
  settings::Settings kept;
  settings::load_settings(kept);
  // An unchanged position leaves the file unwritten.
  if (kept.last_warrior == last_warrior) return;
  kept.last_warrior = last_warrior;
  try {
    settings::save_settings(kept);
  } catch (const support::Failure& failure) {
    support::resume_at();
    support::file_close_all();
    // Only reported: the benchmark's own result and exit status stand even if the position is
    // lost.
    say("quorvane: the resume position could not be kept in test.ini (Error " + std::to_string(failure.code) + ": " +
        std::string(failure_meaning(failure.code)) + ")");
  }
}

void usage_line() { say("Usage: quorvane run [--warriors DIR] [--bench DIR] [FLAG...]; quorvane run --help lists the flags"); }

// Leaves the code as plain digits in the worker's failure file, since a worker prints no message
// of its own for it. Open files are closed first, because the door's file number has to be free.
// The status is a failure whether or not the file could be written.
int worker_failed(int code) {
  support::completes([code] {
    support::file_close_all();
    support::file_open(door_file_number, bench::worker_failure_file, support::FileMode::Output);
    support::file_write_text(door_file_number, std::to_string(code));
    support::file_close(door_file_number);
  });
  return exit_failed;
}

int exit_for(const Printer& printer, bench::RunEnd end, const settings::Settings& s) {
  switch (end) {
    case bench::RunEnd::Finished:
    case bench::RunEnd::AllDone:
      // Nothing left to continue is a success, so a script that repeats --continue ends with
      // status 0; the message only explains why no line was printed.
      if (end == bench::RunEnd::AllDone) say("quorvane: nothing to continue: every warrior of the list was benchmarked");
      return exit_done;
    case bench::RunEnd::Stopped:
      say("quorvane: stopped after " + (printer.any_finished() ? shown(printer.last_finished()) : std::string("no warrior")) +
          "; quorvane run --continue goes on");
      return exit_interrupted;
    case bench::RunEnd::CantContinue:
      say("quorvane: Can't continue: " + shown(s.last_warrior) + " is not in the warrior list");
      return exit_failed;
    case bench::RunEnd::NothingToRun:
      say("quorvane: Can't continue: test.ini names no warrior to go on after");
      return exit_failed;
    case bench::RunEnd::Refused:
      // The fallback covers an end of Refused for which refused() was never called.
      say("quorvane: " + shown(printer.refusal().value_or("the run was refused")));
      return exit_failed;
  }
  // Reached only with a value that none of the cases names.
  return exit_failed;
}

}  // namespace

void print_run_help() {
  std::puts("Usage: quorvane run [FLAG...]: the benchmark of test.ini in this folder, without the menu");
  std::puts("Each setting flag replaces test.ini's value for this run only.");
  std::puts("  --warriors DIR        the warrior directory");
  std::puts("  --bench DIR           the bench directory");
  std::puts("  --core-size N         80, 800 or 8000 (the hill's limits follow it)");
  std::puts("  --rounds N            rounds per battle, a whole number");
  std::puts("  --sequence SEQ        fixed, random or permutate (Exhaust: random only)");
  std::puts("  --simulator SIM       pmars or exhaust");
  std::puts("  --self                also a battle of each warrior against itself");
  std::puts("  --report FILE         the report file");
  std::puts("  --details             also the details file, the report's name with .tsv added");
  std::puts("  --continue            go on after the last finished warrior, appending, as C does");
  std::puts("  --jobs N              benchmark up to N warriors at once (default: one per core)");
  std::puts("  --shard K/N           only the K-th of N slices of the warrior list, for quorvane merge");
  std::puts("  --format FORMAT       report (the report's lines) or tsv (a table: score, margin, counts)");
  std::puts("  --quiet               no progress on standard error");
  std::puts("  --help                this list");
  std::puts("Report lines (or the table's rows) go to standard output as each warrior finishes.");
  std::puts("Exit status: 0 every warrior done, 1 a failure, 2 a usage error, 130 stopped (a signal,");
  std::puts("or DeleteMe deleted).");
}

int run(std::span<const std::string> arguments, const DoorOptions& door) {
  RunRequest request;
  // Flags are read before anything else is set up, so a usage error or --help touches neither the
  // settings nor the report.
  try {
    request = parse_run_flags(arguments);
  } catch (const UsageError& error) {
    say("quorvane run: " + error.message);
    usage_line();
    return exit_usage;
  }
  if (request.help) {
    print_run_help();
    return exit_done;
  }

  // Static because only its address is handed over, and the object has to outlast this call.
  static NoScreen no_screen;
  platform::substitute_screen(&no_screen);
  platform::catch_stop_signals();
  platform::keep_output_for_own_lines();
  support::on_failure(support::Handler::General);

  settings::Settings s;
  // A worker gets its settings as flags from the run that started it, so it begins with the
  // defaults and leaves test.ini alone.
  if (!request.worker) settings::load_settings(s);
  try {
    // After loading, so that a flag wins over the value in test.ini.
    apply_overrides(s, request.overrides);
  } catch (const UsageError& error) {
    say("quorvane run: " + error.message);
    usage_line();
    return exit_usage;
  }
  const Progress progress = request.quiet || request.worker ? Progress::Quiet : Progress::Shown;

  bench::RunOptions options;
  options.start = request.continue_run ? bench::RunStart::Continue : bench::RunStart::Afresh;
  options.details = request.details || door.details;
  options.shard = request.shard;
  options.only_warrior = request.worker;
  // A warrior at a time per core was fastest on the nano, tiny and '94 benches alike, though the
  // simulator spreads one battle's rounds over the cores too (README, "Without a keyboard").
  options.jobs = request.jobs.value_or(platform::usable_cores());
  // Passed as a function, so that the benchmark can build the flags for each worker's warrior when
  // it starts one.
  options.worker = bench::Worker{door.own_program, worker_arguments};
  // Workers know only what flags can tell them, so a setting that flags cannot express would be
  // lost on the way. The run then falls back to one job, and says so only if --jobs was given; the
  // default of one per core is lowered silently.
  if (options.jobs > 1 && !said_by_flags(s)) {
    if (request.jobs) say("quorvane: test.ini holds a setting no flag can give a worker; one job at a time");
    options.jobs = 1;
  }

  // The run that started a worker has already made these checks.
  if (!request.worker) {
    if (const auto refusal = check_before_run(s, request.continue_run)) return fail(*refusal);
  }

  Printer printer(progress, request.worker ? Lines::Kept : Lines::Printed, request.format);
  // Copied now, because s.last_warrior is read after the run as the warrior it had reached.
  const std::string resume_before = s.last_warrior;
  bench::RunEnd end = bench::RunEnd::Refused;
  try {
    end = bench::run_benchmark(s, options, printer);
  } catch (const support::Failure& failure) {
    const int code = failure.code;
    support::resume_at();
    try {
      // Closing may fail too. That second failure is dropped so that the message below tells of
      // the first one.
      support::file_close_all();
    } catch (const support::Failure&) {
      support::resume_at();
    }
    printer.clear_progress();
    // Before the clean-up and the messages, which are left to the run that started the worker.
    if (request.worker) return worker_failed(code);
    remove_run_files();
    std::string where = "while preparing the run";
    // An empty name after the start means that no warrior was being benchmarked any more.
    if (printer.started()) where = s.last_warrior.empty() ? "while ending the run" : "while benchmarking " + shown(s.last_warrior);
    say("Error " + std::to_string(code) + ": " + std::string(failure_meaning(code)) + ", " + where);
    // Before started() the list was not being worked on, so the position in test.ini is left as it
    // was.
    if (printer.started()) {
      // The warrior that failed must be run again, so the position is the last one that finished.
      // If none did, a continued run keeps the position it began with and a fresh run clears it:
      // continued after A and failing in B, it stays at A.
      const std::string resume = printer.any_finished() ? printer.last_finished()
                                 : request.continue_run ? resume_before
                                                        : std::string();
      keep_resume_position(resume);
    }
    return exit_failed;
  }
  // Any end but Finished counts as interrupted for a worker, and it neither moves the resume
  // position nor prints a closing message.
  if (request.worker) return end == bench::RunEnd::Finished ? exit_done : exit_interrupted;
  // A run refused before it started has made no progress to record.
  if (printer.started()) keep_resume_position(s.last_warrior);
  return exit_for(printer, end, s);
}

}  // namespace headless
