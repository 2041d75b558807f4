#include "bench/bench.h"

#include <algorithm>

#include "bench/details_columns.h"
#include "bench/file_numbers.h"
#include "bench/join.h"
#include "bench/run_steps.h"
#include "support/command.h"
#include "support/console.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

using support::Ext;

constexpr std::size_t name_column = 8;  // from 0: the ninth column of a report line
constexpr std::size_t report_name_width = 13;
constexpr std::size_t max_details_name = 255;

}  // namespace

// A name or a setting as one field: UTF-8, as a terminal shows the name, with a tab, a line end
// or any other control character written as a blank, so that a row stays one row of columns.
std::string name_field(std::string_view text) {
  std::string field = support::text_as_utf8(text);
  for (char& c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return field;
}

namespace {

std::string number_field(Ext value) { return support::trim_left(support::number_text(value)); }

// The round counts and points of a battle, six fields, all empty for a battle without result.
// PMARS gives wins, losses and ties, and the rounds played are their sum (under Permutate too);
// Exhaust gives wins and ties, and plays the rounds set, the rest of which are losses.
std::string result_fields(const settings::Settings& s, const std::optional<Outcome>& outcome) {
  if (!outcome) return "\t\t\t\t\t";
  std::string wins;
  std::string losses;
  std::string ties;
  std::string rounds;
  if (outcome->wins && outcome->ties) {
    Ext played = 0;
    Ext lost = 0;
    if (outcome->losses) {
      lost = *outcome->losses;
      played = Ext{*outcome->wins} + lost + Ext{*outcome->ties};
    } else {
      played = s.rounds;
      lost = played - Ext{*outcome->wins} - Ext{*outcome->ties};
    }
    wins = number_field(*outcome->wins);
    losses = number_field(lost);
    ties = number_field(*outcome->ties);
    rounds = number_field(played);
  }
  return wins + "\t" + losses + "\t" + ties + "\t" + number_field(outcome->points) + "\t" +
         number_field(outcome->opponent_points) + "\t" + rounds;
}


// A warrior's rows, each with its line end.
std::vector<std::string> rows_of(const settings::Settings& s, std::string_view name, const Tally& tally) {
  const std::string settings_fields = "\t" + number_field(s.core_size) + "\t" + name_field(s.battle_sequence) + "\t" +
                                      name_field(s.simulator) + "\n";
  const std::string warrior = name_field(name);
  std::vector<std::string> rows;
  for (const Battle& battle : tally.fought)
    rows.push_back(warrior + "\t" + name_field(battle.opponent) + "\t" + result_fields(s, battle.outcome) + settings_fields);
  return rows;
}

// ---- Reconciling the details file with the report before "C" appends to both ----------------
//
// A run writes a warrior's report line and then its rows, so a kill or a full disk can leave the
// last reported warrior with part of its rows, or none, and a row cut in the middle. "C" keeps,
// for each report line in turn, a whole group of rows of that warrior; a reported warrior whose
// rows are not whole is fought again for them (the same battles, with a fixed or permutated
// sequence); rows of a warrior the report does not name, and cut rows, go.

constexpr std::size_t fields_per_row = 11;

struct Group {
  std::string warrior;  // as its rows name it
  std::vector<std::string> rows;
  bool used = false;
};

// The whole rows, grouped as they were written, one group a warrior.
std::vector<Group> groups_of(std::string_view rows) {
  std::vector<Group> groups;
  for (std::size_t end = rows.find('\n'); end != std::string_view::npos; end = rows.find('\n')) {
    const std::string row(rows.substr(0, end + 1));
    rows.remove_prefix(end + 1);
    if (static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t')) != fields_per_row - 1) continue;
    const std::string warrior = row.substr(0, row.find('\t'));
    if (groups.empty() || groups.back().warrior != warrior) groups.push_back(Group{warrior, {}, false});
    groups.back().rows.push_back(row);
  }
  return groups;
}

// The report line's name field (the name cut or padded to 13), as the rows of that warrior
// would name it: a name of 13 or more characters may have been cut.
bool names_the_warrior(std::string_view field, std::string_view warrior) {
  const std::string shown = name_field(support::trim_right(field));
  if (shown == warrior) return true;
  return field.size() == report_name_width && field.back() != ' ' && warrior.substr(0, shown.size()) == shown;
}

std::vector<std::string> lines_of(std::string_view name) {
  std::vector<std::string> lines;
  support::file_open(scratch_number, name, support::FileMode::Input);
  while (!support::file_at_end(scratch_number)) lines.push_back(support::file_read_line(scratch_number));
  support::file_close(scratch_number);
  return lines;
}

// The warrior of the list whose report line would hold this name field.
std::optional<std::string> listed_warrior(std::string_view field) {
  for (const std::string& entry : lines_of(settings::warrior_list_file)) {
    const std::string line = format_report_line(0, entry);
    if (line.substr(name_column, report_name_width) == field) return entry;
  }
  return std::nullopt;
}

// The battles of one warrior as the loop fights them.
Tally fought_again(const settings::Settings& s, const std::string& name) {
  play_bench(s, name);
  return read_results(s);
}

void reconcile_details(const settings::Settings& s) {
  const std::string name = details_file_name(s);
  const std::optional<std::string> before = support::file_contents(name);
  // A missing or empty file begins afresh; one that does not begin as ours is left alone.
  if (!before || before->empty() || before->compare(0, details_header.size(), details_header) != 0) return;
  std::vector<std::string> report;
  if (!support::completes([&] { report = lines_of(s.report_file); })) {
    support::file_close(scratch_number);
    return;  // no report to go by: the appending says why
  }
  std::vector<Group> groups = groups_of(std::string_view(*before).substr(details_header.size()));
  const std::size_t battles =
      groups.empty() ? 0 : bench_warrior_count(s) + (s.battle_self == "Enabled" ? 1 : 0);
  std::string after(details_header);
  for (const std::string& line : report) {
    const std::string field = line.substr(std::min(line.size(), name_column), report_name_width);
    auto kept = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return !g.used && g.rows.size() == battles && names_the_warrior(field, g.warrior);
    });
    if (kept != groups.end()) {
      kept->used = true;
      for (const std::string& row : kept->rows) after += row;
      continue;
    }
    const std::optional<std::string> warrior = listed_warrior(field);
    if (!warrior) continue;  // gone from the folder: nothing to fight
    for (const std::string& row : rows_of(s, *warrior, fought_again(s, *warrior))) after += row;
  }
  if (after == *before) return;
  support::file_open_replacing(details_number, name);
  support::file_write_text(details_number, after);
  support::file_close_replacing(details_number);
}

}  // namespace

std::vector<std::string> battles_without_result(const Tally& tally) {
  std::vector<std::string> opponents;
  for (const Battle& battle : tally.fought) {
    if (!battle.outcome) opponents.push_back(battle.opponent);
  }
  return opponents;
}

bool details_wanted() {
  const std::optional<std::string> value = support::environment_value("QUORVANE_DETAILS");
  return value && !value->empty() && *value != "0";
}

std::string details_file_name(const settings::Settings& s) { return support::concat_text(s.report_file, ".tsv"); }

void open_details(const settings::Settings& s, DetailsStart start) {
  // A name cut to what a file name can hold could be the report's own: bad file name, before
  // either file is touched.
  if (details_file_name(s).size() > max_details_name) support::raise_failure(support::FailureCode::BadFileName);
  const bool afresh = start == DetailsStart::Afresh;
  if (!afresh) reconcile_details(s);
  support::file_open(details_number, details_file_name(s), afresh ? support::FileMode::Output : support::FileMode::Append);
  // Appending to a file that is not there yet, or empty, begins it as a fresh one would.
  if (afresh || support::file_length(details_number) == 0) support::file_write_text(details_number, details_header);
}

void write_details(const settings::Settings& s, const Tally& tally) {
  // One write a row: a run killed meanwhile leaves whole rows.
  for (const std::string& row : rows_of(s, s.last_warrior, tally)) support::file_write_text(details_number, row);
}

void write_details_rows(std::string_view rows) {
  if (!rows.empty()) support::file_write_text(details_number, rows);
}

}  // namespace bench
