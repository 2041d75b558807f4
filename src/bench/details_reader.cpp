#include "bench/bench.h"

#include <unordered_map>

#include "bench/details_columns.h"
#include "bench/file_numbers.h"
#include "support/files.h"

namespace bench {
namespace {

using support::Ext;
using support::store;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at the front; whether there were any.
bool take_digits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && is_digit(text[count])) ++count;
  text.remove_prefix(count);
  return count > 0;
}

// A number as the details file writes one: a minus sign perhaps, digits with a point perhaps
// among them, and perhaps an exponent (1.234568E+07).
bool is_number(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  bool digits = take_digits(text);
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    digits = take_digits(text) || digits;
  }
  if (!digits) return false;
  if (text.starts_with('E')) {
    text.remove_prefix(1);
    if (!text.starts_with('+') && !text.starts_with('-')) return false;
    text.remove_prefix(1);
    if (!take_digits(text)) return false;
  }
  return text.empty();
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The numbers of a row's counts, or nothing for an empty field.
struct RowCounts {
  std::optional<Num> wins;
  std::optional<Num> losses;
  std::optional<Num> ties;
  std::optional<Num> points;
  std::optional<Num> opponent_points;
  std::optional<Num> rounds;
  Num core_size = 0;
};

// False when a field that holds a number holds something else.
bool read_counts(const std::vector<std::string_view>& fields, RowCounts& row) {
  const struct {
    DetailsColumn column;
    std::optional<Num>* value;
  } numbers[] = {
      {column_wins, &row.wins},     {column_losses, &row.losses},
      {column_ties, &row.ties},     {column_points, &row.points},
      {column_opponent_points, &row.opponent_points}, {column_rounds, &row.rounds},
  };
  for (const auto& number : numbers) {
    const std::string_view field = fields[number.column];
    if (field.empty()) continue;
    if (!is_number(field)) return false;
    *number.value = store(support::parse_number(field));
  }
  const std::string_view core = fields[column_core_size];
  if (!is_number(core)) return false;
  row.core_size = store(support::parse_number(core));
  return true;
}

class Reader {
 public:
  void line(std::string_view text, std::size_t number) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Files put one after the other keep each one's header.
    if (text.empty() || text == details_header_fields) return;
    if (!row(text)) read_.unreadable_lines.push_back(number);
  }

  DetailsRead result() { return std::move(read_); }

 private:
  bool row(std::string_view text) {
    const std::vector<std::string_view> fields = fields_of(text);
    if (fields.size() != details_columns) return false;
    RowCounts counts;
    if (!read_counts(fields, counts)) return false;
    const bool has_counts = counts.wins && counts.losses && counts.ties && counts.rounds;
    const bool no_counts = !counts.wins && !counts.losses && !counts.ties && !counts.rounds;
    const bool has_points = counts.points && counts.opponent_points;
    // A battle without a result has no numbers but the settings'.
    if (!counts.points && !counts.opponent_points && no_counts) {
      warrior(fields[column_warrior]);
      return true;
    }
    if (!has_points || (!has_counts && !no_counts)) return false;
    WarriorRounds& rounds = warrior(fields[column_warrior]);
    rounds.points = store(Ext{rounds.points} + Ext{*counts.points});
    if (no_counts) {
      rounds.without_counts = store(Ext{rounds.without_counts} + 1);
      return true;
    }
    settings::Settings s;
    s.core_size = counts.core_size;
    s.battle_sequence = std::string(fields[column_sequence]);
    s.simulator = std::string(fields[column_simulator]);
    s.rounds = *counts.rounds;
    Outcome outcome;
    outcome.points = *counts.points;
    outcome.opponent_points = *counts.opponent_points;
    outcome.wins = counts.wins;
    outcome.losses = counts.losses;
    outcome.ties = counts.ties;
    // The rounds column is the sum of the three counts the run wrote; a row where it is not
    // holds counts no battle gave, as the run itself would not count them.
    const std::optional<BattleRounds> battle = battle_rounds(s, outcome);
    const bool adds_up = battle && Ext{battle->wins} + Ext{battle->losses} + Ext{battle->ties} == Ext{s.rounds};
    if (adds_up) {
      rounds.battles.push_back(*battle);
    } else {
      rounds.without_counts = store(Ext{rounds.without_counts} + 1);
    }
    return true;
  }

  WarriorRounds& warrior(std::string_view name) {
    const auto [at, added] = index_.try_emplace(std::string(name), read_.warriors.size());
    if (added) read_.warriors.push_back(WarriorDetails{std::string(name)});
    return read_.warriors[at->second].rounds;
  }

  DetailsRead read_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

DetailsRead parse_details(std::string_view text) {
  Reader reader;
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    reader.line(text.substr(0, end), number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    ++number;
  }
  return reader.result();
}

DetailsRead read_details(std::string_view name) {
  support::file_open(details_number, name, support::FileMode::Input);
  const std::string text = support::file_read_rest(details_number);
  support::file_close(details_number);
  return parse_details(text);
}

}  // namespace bench
