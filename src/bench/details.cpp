#include "bench/bench.h"

#include "platform/cp437.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

using support::Ext;

constexpr int details_file = 5;

// A name or a setting as one field: UTF-8, as a terminal shows the name, with a tab, a line end
// or any other control character written as a blank, so that a row stays one row of columns.
std::string text_field(std::string_view text) {
  std::string field = platform::cp437_to_utf8(text);
  for (char& c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return field;
}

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

}  // namespace

std::vector<std::string> battles_without_result(const Tally& tally) {
  std::vector<std::string> opponents;
  for (const Battle& battle : tally.fought) {
    if (!battle.outcome) opponents.push_back(battle.opponent);
  }
  return opponents;
}

bool details_wanted() {
  const std::optional<std::string> value = platform::environment_value("QUORVANE_DETAILS");
  return value && !value->empty() && *value != "0";
}

std::string details_file_name(const settings::Settings& s) { return support::concat_text(s.report_file, ".tsv"); }

void open_details(const settings::Settings& s, DetailsStart start) {
  const bool afresh = start == DetailsStart::Afresh;
  support::file_open(details_file, details_file_name(s), afresh ? support::FileMode::Output : support::FileMode::Append);
  // Appending to a file that is not there yet, or empty, begins it as a fresh one would.
  if (afresh || support::file_length(details_file) == 0) support::file_write_text(details_file, details_header);
}

void write_details(const settings::Settings& s, const Tally& tally) {
  const std::string settings_fields = "\t" + number_field(s.core_size) + "\t" + text_field(s.battle_sequence) + "\t" +
                                      text_field(s.simulator) + "\n";
  const std::string warrior = text_field(s.last_warrior);
  for (const Battle& battle : tally.fought) {
    // One write a row: a run killed meanwhile leaves whole rows.
    support::file_write_text(details_file, warrior + "\t" + text_field(battle.opponent) + "\t" +
                                               result_fields(s, battle.outcome) + settings_fields);
  }
}

void write_details_rows(std::string_view rows) {
  if (!rows.empty()) support::file_write_text(details_file, rows);
}

}  // namespace bench
