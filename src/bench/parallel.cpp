#include "bench/run_steps.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/process.h"
#include "support/failure.h"
#include "support/text.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// The worker's status for a run that a stop signal ended; any signal that killed it counts too.
constexpr int status_interrupted = 130;
constexpr int status_failed = 1;
// A worker that said nothing about its failure.
constexpr int unexpected_failure = support::code_number(support::FailureCode::UnexpectedDos);
constexpr int file_not_found = support::code_number(support::FailureCode::FileNotFound);

// Worker folders lie in the report's folder, one level down; a name that is not absolute is
// then reached through the folder above.
std::string from_worker_folder(const std::string& dos_name) {
  if (!dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/')) return dos_name;
  return support::concat_text("..\\", dos_name);
}

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> tab_fields(std::string_view row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = row.find('\t', start);
    fields.emplace_back(row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A row with neither counts nor points is a battle that gave no result.
std::vector<std::string> opponents_without_result(std::string_view rows) {
  std::vector<std::string> opponents;
  std::size_t start = 0;
  while (start < rows.size()) {
    const std::size_t end = std::min(rows.find('\n', start), rows.size());
    const std::vector<std::string> fields = tab_fields(rows.substr(start, end - start));
    // The rows hold names in UTF-8; inside, names are code page 437.
    if (fields.size() > 5 && fields[2].empty() && fields[5].empty()) {
      opponents.push_back(platform::utf8_to_cp437(fields[1]).value_or(fields[1]));
    }
    start = end + 1;
  }
  return opponents;
}

// The battles of the worker's one warrior, as its details rows hold them; rows that cannot be
// read leave its margin unknown rather than a margin of fewer battles.
WarriorRounds rounds_from_rows(std::string_view rows) {
  const DetailsRead read = parse_details(rows);
  if (read.warriors.size() == 1 && read.unreadable_lines.empty()) return read.warriors.front().rounds;
  WarriorRounds unknown;
  unknown.without_counts = 1;
  return unknown;
}

}  // namespace

ParallelRun::ParallelRun(const settings::Settings& s, const RunOptions& options, const std::vector<std::string>& names)
    : worker_settings_(s), options_(options), names_(names), results_(names.size()) {
  worker_settings_.warrior_dir = from_worker_folder(s.warrior_dir);
  worker_settings_.bench_dir = from_worker_folder(s.bench_dir);
  const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), names.size());
  for (std::size_t slot = 0; slot < jobs; ++slot) {
    const std::string folder = ".quorvane.job" + std::to_string(slot + 1);
    std::error_code error;
    fs::remove_all(folder, error);
    if (!fs::create_directory(folder, error)) support::raise_failure(support::FailureCode::AccessError);
    folders_.push_back(folder);
  }
  for (std::size_t slot = 0; slot < folders_.size(); ++slot) threads_.emplace_back([this, slot] { work(slot); });
}

ParallelRun::~ParallelRun() {
  stop();
  for (std::thread& thread : threads_) thread.join();
  for (const std::string& folder : folders_) {
    std::error_code error;
    fs::remove_all(folder, error);
  }
}

void ParallelRun::stop() {
  const std::lock_guard<std::mutex> hold(mutex_);
  stopping_ = true;
}

void ParallelRun::work(std::size_t slot) {
  for (;;) {
    std::size_t index = 0;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (stopping_ || next_ >= names_.size()) return;
      index = next_++;
    }
    WorkerResult result = run_worker(folders_[slot], names_[index]);
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      results_[index] = std::move(result);
    }
    changed_.notify_all();
  }
}

WorkerResult ParallelRun::run_worker(const std::string& folder, const std::string& warrior) const {
  const fs::path here(folder);
  std::error_code error;
  for (const std::string_view name : {worker_report, worker_failure_file}) fs::remove(here / name, error);
  fs::remove(here / (std::string(worker_report) + ".tsv"), error);
  WorkerResult result;
  int status = status_failed;
  try {
    // The details rows always come back: they tell the battles without result.
    status = platform::run_program(options_.worker.program, options_.worker.arguments(worker_settings_, warrior, true),
                                   {}, folder);
  } catch (const platform::DosFault&) {
    result.kind = WorkerResult::Kind::Failed;
    result.failure_code = file_not_found;
    return result;
  }
  if (status == status_interrupted || status > 128) return result;
  if (status != 0) {
    result.kind = WorkerResult::Kind::Failed;
    const std::string code = whole_file(here / worker_failure_file);
    result.failure_code = code.empty() ? unexpected_failure : std::atoi(code.c_str());
    if (result.failure_code <= 0) result.failure_code = unexpected_failure;
    return result;
  }
  const std::string report = whole_file(here / worker_report);
  const std::size_t line_end = report.find("\r\n");
  if (line_end == std::string::npos) {
    result.kind = WorkerResult::Kind::Failed;
    result.failure_code = file_not_found;
    return result;
  }
  result.kind = WorkerResult::Kind::Done;
  result.report_line = report.substr(0, line_end);
  std::string details = whole_file(here / (std::string(worker_report) + ".tsv"));
  if (details.starts_with(details_header)) details.erase(0, details_header.size());
  result.without_result = opponents_without_result(details);
  result.rounds = rounds_from_rows(details);
  result.details_rows = std::move(details);
  return result;
}

WorkerResult ParallelRun::wait_for(std::size_t index, RunEvents& events) {
  using namespace std::chrono_literals;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    if (results_[index]) return *results_[index];
    // A warrior that no worker took will not come.
    if (stopping_ && index >= next_) return WorkerResult{};
    if (threads_.empty()) return WorkerResult{};
    changed_.wait_for(hold, 100ms);
    if (results_[index]) return *results_[index];
    hold.unlock();
    const bool interrupted = events.interrupted();
    hold.lock();
    if (interrupted) stopping_ = true;
  }
}

}  // namespace bench
