// The table for programs: a warrior's score, its margin and its totals on a line.
#include "bench/bench.h"

#include <cstdio>

#include "support/text.h"

namespace bench {
namespace {

using support::Ext;

// The score field of a report line: its first six characters.
constexpr std::size_t score_width = 6;

std::string fixed_text(Ext value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return text;
}

}  // namespace

std::string report_score_field(std::string_view report_line) {
  std::string field = support::trim_left(support::trim_right(report_line.substr(0, score_width)));
  // The report pads the score to three digits before the point with zeros: 082.00 is 82.00.
  std::size_t zeros = 0;
  while (zeros + 1 < field.size() && field[zeros] == '0' && field[zeros + 1] >= '0' && field[zeros + 1] <= '9') ++zeros;
  return field.erase(0, zeros);
}

std::string margin_table_row(std::string_view warrior_field, std::string_view score, const WarriorRounds& rounds) {
  const std::optional<Num> margin = score_margin(rounds);
  const WarriorSummary summary = summarise(rounds);
  std::string row(warrior_field);
  row += '\t';
  row += score;
  row += '\t';
  if (margin) row += fixed_text(*margin, 2);
  for (const Num count : {summary.wins, summary.losses, summary.ties, summary.battles, summary.rounds}) {
    row += '\t';
    row += fixed_text(count, 0);
  }
  row += '\n';
  return row;
}

}  // namespace bench
