#include "bench/bench.h"

#include "bench/file_numbers.h"
#include "bench/join.h"
#include "bench/run_steps.h"
#include "support/command.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {

void play_bench(const settings::Settings& s, std::string_view warrior) {
  // PMARS runs under a second interpreter whose screen output is thrown away; Exhaust's
  // batch file runs directly, so whatever it prints shows below the report lines.
  const std::string_view batch = settings::simulator_is_exhaust(s) ? settings::battle_script : settings::pmars_script;
  support::run_command(join({batch, " ", support::quote_name(join({s.warrior_dir, "\\", warrior}))}));
}

Tally read_results(const settings::Settings& s) {
  Tally tally;
  if (settings::simulator_is_exhaust(s)) {
    score_exhaust_results(tally);
  } else {
    score_pmars_results(tally);
  }
  return tally;
}

namespace {

enum class Sentinel { Present, Gone };

// Whatever makes the open fail (the file deleted, or anything else) means stop: the loop has
// the general handler in force, and the open's failure comes to the catch below.
Sentinel probe_sentinel() {
  Sentinel result = Sentinel::Present;
  try {
    support::file_open(stop_probe_number, settings::stop_file, support::FileMode::Input);
  } catch (const support::Failure&) {
    result = Sentinel::Gone;
    support::resume_at();
  }
  support::file_close(stop_probe_number);
  return result;
}

void delete_scripts() {
  support::delete_file(settings::warrior_list_file);
  support::delete_file(settings::battle_script);
}

// Battles cut short may have made no results file at all; workers make theirs in their own
// folders, and a shard's empty slice none.
enum class ResultsFile { Expected, Perhaps, NoneHere };

void delete_results(ResultsFile results) {
  if (results == ResultsFile::NoneHere) return;
  if (results == ResultsFile::Expected) {
    support::delete_file(settings::results_file);
    return;
  }
  support::completes([] { support::delete_file(settings::results_file); });
  support::completes([] { support::delete_file(settings::filtered_results_file); });
}

std::vector<std::string> read_warrior_list() {
  std::vector<std::string> names;
  while (!support::file_at_end(warrior_list_number)) names.push_back(support::file_read_line(warrior_list_number));
  return names;
}

// The one run, from its start to its end; each step in the order "R" and "C" take them.
class Run {
 public:
  Run(settings::Settings& s, const RunOptions& options, RunEvents& events) : s_(s), options_(options), events_(events) {}

  RunEnd go() {
    const bool afresh = options_.start == RunStart::Afresh;
    if (!afresh && s_.last_warrior.empty()) return finish_without_run(RunEnd::NothingToRun);
    // A report under the name of one of the run's own files would be overwritten or deleted by
    // the run itself, and one the file system cannot hold would be cut to another name.
    const std::string problem = settings::report_name_problem(s_.report_file);
    if (!problem.empty()) return refuse(support::concat_text(problem, "; choose another report filename"));
    if (!lock_.take(settings::run_lock_file)) return refuse("a benchmark is already running in this folder");
    build_scripts(s_, settings::derive_limits(s_));
    if (afresh) {
      // What the run needs is there before the previous report is touched.
      check_run_needs(s_);
      if (options_.details) open_details(s_, DetailsStart::Afresh);
      support::file_open(report_number, s_.report_file, support::FileMode::Output);
    } else {
      support::file_open(report_number, s_.report_file, support::FileMode::Append);
    }
    support::file_open(warrior_list_number, settings::warrior_list_file, support::FileMode::Input);
    std::vector<std::string> names = read_warrior_list();
    if (options_.shard) names = shard_slice(names, *options_.shard);
    if (options_.only_warrior) names = only(names, *options_.only_warrior);
    const std::size_t slice_size = names.size();
    if (!afresh) {
      names = after_resume_position(names);
      if (names.empty()) return cant_continue();
      if (options_.details) open_details(s_, DetailsStart::Append);
      end_unfinished_line(s_, report_number);
    } else {
      // Nothing is finished until the first warrior is.
      s_.last_warrior.clear();
    }
    if (options_.shard) write_shard_file(s_, *options_.shard, slice_size, options_.details);
    return loop(names);
  }

 private:
  RunEnd finish_without_run(RunEnd end) {
    events_.finished(end);
    return end;
  }

  RunEnd refuse(std::string_view why) {
    events_.refused(why);
    return RunEnd::Refused;
  }

  static std::vector<std::string> only(const std::vector<std::string>& names, const std::string& wanted) {
    for (const std::string& name : names) {
      if (name == wanted) return {name};
    }
    return {};
  }

  // The names after the one equal to last_warrior; none when it is missing or the last.
  std::vector<std::string> after_resume_position(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != s_.last_warrior) continue;
      resume_found_ = true;
      return {names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end()};
    }
    return {};
  }

  // The name is gone from the list, or it was the last one: the run had finished.
  RunEnd cant_continue() {
    support::file_close_all();
    delete_scripts();
    if (settings::simulator_is_pmars(s_)) support::delete_file(settings::pmars_script);
    lock_.release();
    return finish_without_run(resume_found_ ? RunEnd::AllDone : RunEnd::CantContinue);
  }

  // One warrior's battles here, in the current folder: its report line, its details rows and
  // what the events are told, unless the battles were cut short.
  bool benchmark_here(const std::string& name, std::size_t number, std::size_t count) {
    const std::string previous = s_.last_warrior;
    s_.last_warrior = name;
    play_bench(s_, s_.last_warrior);
    if (events_.interrupted()) {
      s_.last_warrior = previous;
      return false;
    }
    const Tally tally = read_results(s_);
    const std::string line = format_report_line(normalise_score(tally, s_.rounds), s_.last_warrior);
    support::file_write_text(report_number, line);
    support::file_end_line(report_number);
    if (options_.details) write_details(s_, tally);
    events_.warrior_done(WarriorDone{number, count, name, line, battles_without_result(tally), warrior_rounds(s_, tally)});
    return true;
  }

  // After each warrior: only the last key typed during its battles counts, then the sentinel.
  bool stop_after_warrior() {
    bool quit = events_.stop_wanted();
    if (probe_sentinel() == Sentinel::Gone) quit = true;
    return quit;
  }

  RunEnd loop(const std::vector<std::string>& names) {
    events_.started(RunStarted{names.size()});
    support::run_command(join({"echo. > ", settings::stop_file}));
    RunEnd end = RunEnd::Finished;
    ResultsFile results = ResultsFile::Expected;
    if (names.empty() && options_.shard) {
      results = ResultsFile::NoneHere;
    } else if (options_.jobs > 1 && names.size() > 1) {
      results = ResultsFile::NoneHere;
      end = run_in_parallel(names);
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        support::on_failure(support::Handler::General);
        if (!benchmark_here(names[i], i + 1, names.size())) {
          results = ResultsFile::Perhaps;
          end = RunEnd::Stopped;
          events_.stop_asked();
          break;
        }
        if (stop_after_warrior()) {
          if (i + 1 < names.size()) end = RunEnd::Stopped;
          events_.stop_asked();
          break;
        }
      }
    }
    clean_up(results);
    events_.finished(end);
    return end;
  }

  RunEnd run_in_parallel(const std::vector<std::string>& names) {
    ParallelRun parallel(s_, options_, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      support::on_failure(support::Handler::General);
      const WorkerResult result = parallel.wait_for(i, events_);
      if (result.kind == WorkerResult::Kind::CutShort) {
        parallel.stop();
        events_.stop_asked();
        return RunEnd::Stopped;
      }
      if (result.kind == WorkerResult::Kind::Failed) {
        parallel.stop();
        s_.last_warrior = names[i];
        support::raise_failure(result.failure_code);
      }
      s_.last_warrior = names[i];
      support::file_write_text(report_number, result.report_line);
      support::file_end_line(report_number);
      if (options_.details) write_details_rows(result.details_rows);
      events_.warrior_done(
          WarriorDone{i + 1, names.size(), names[i], result.report_line, result.without_result, result.rounds});
      if (stop_after_warrior()) {
        parallel.stop();
        events_.stop_asked();
        return i + 1 < names.size() ? RunEnd::Stopped : RunEnd::Finished;
      }
    }
    return RunEnd::Finished;
  }

  void clean_up(ResultsFile results) {
    support::file_close_all();
    delete_results(results);
    delete_scripts();
    support::run_command(join({"if exist ", settings::stop_file, " del ", settings::stop_file}));
    if (settings::simulator_is_pmars(s_)) support::delete_file(settings::pmars_script);
    lock_.release();
  }

  settings::Settings& s_;
  const RunOptions& options_;
  RunEvents& events_;
  // The temporary files have fixed names in the current folder, so a second run there would
  // overwrite the first one's; the lock keeps it out while the first lives.
  support::FileLock lock_;
  bool resume_found_ = false;
};

}  // namespace

RunEnd run_benchmark(settings::Settings& s, const RunOptions& options, RunEvents& events) {
  Run run(s, options, events);
  return run.go();
}

}  // namespace bench
