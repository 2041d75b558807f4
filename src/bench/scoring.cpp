#include "bench/bench.h"

#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

using support::Ext;
using support::store;

constexpr int results_file = 3;
constexpr int filtered_file = 4;

// The score field starts with the digit 1 and three digits of the score; the extra half
// hundredth lifts a score held just below its hundredths (123.45 is 123.4499969...) onto them.
constexpr double score_offset = 1000.005;

// A battle's two lines both hold "scores " after their first character; lines that begin
// with it are not a warrior's and are dropped.
void filter_pmars_results() {
  support::file_open(results_file, "results.tmp", support::FileMode::Input);
  support::file_open(filtered_file, "result1.tmp", support::FileMode::Output);
  while (!support::file_at_end(results_file)) {
    const std::string line = support::file_read_line(results_file);
    const Num p = support::find_text(1, line, "scores ");
    if (p <= 1) continue;
    support::file_write_text(filtered_file, line);
    support::file_end_line(filtered_file);
  }
  support::file_close(results_file);
  support::file_close(filtered_file);
  support::delete_file("results.tmp");
  support::rename_file("result1.tmp", "results.tmp");
}

}  // namespace

void score_exhaust_results(Tally& tally) {
  support::file_open(results_file, "results.tmp", support::FileMode::Input);
  while (!support::file_at_end(results_file)) {
    // Two fields a battle; the first is the tested warrior's "WINS TIES".
    const std::string first = support::file_read_field(results_file);
    support::file_read_field(results_file);
    tally.battles = store(Ext{tally.battles} + 1);
    const Num p = support::find_text(1, first, " ");
    const Num wins = store(support::parse_number(support::left_text(first, p)));
    const Num ties = store(support::parse_number(support::mid_text(first, p)));
    tally.score = store(3 * Ext{wins} + Ext{tally.score} + Ext{ties});
  }
  support::file_close(results_file);
}

void score_pmars_results(Tally& tally) {
  filter_pmars_results();
  support::file_open(results_file, "results.tmp", support::FileMode::Input);
  while (!support::file_at_end(results_file)) {
    // The tested warrior's line comes first, since the batch file names it first.
    const std::string first = support::file_read_line(results_file);
    support::file_read_line(results_file);
    const Num p = support::find_text(1, first, "scores ");
    tally.battles = store(Ext{tally.battles} + 1);
    tally.score = store(Ext{tally.score} + support::parse_number(support::mid_text(first, Ext{p} + 6)));
  }
  support::file_close(results_file);
}

Num normalise_score(const Tally& tally, Num rounds) {
  // Every step stays in extended precision: rounding a product that lies next to a whole
  // number would move the cut to hundredths across it.
  const Ext scale = support::divide(100, Ext{rounds});
  const Ext per_battle = support::divide(Ext{tally.score}, Ext{tally.battles});
  const Ext hundredths = support::floor_number(per_battle * scale * 100);
  return store(support::divide(hundredths, 100));
}

std::string format_report_line(Num score, std::string_view warrior) {
  const Ext shifted = Ext{score} + Ext{score_offset};
  const std::string score_text =
      support::mid_text(support::trim_left(support::number_text(shifted, support::NumberForm::Double)), 2, 6);
  std::string line = support::concat_text(support::concat_text(score_text, "  "), warrior);
  line = support::concat_text(support::left_text(support::concat_text(line, support::spaces(21)), 21), " ");
  const Num stars = store(support::floor_number(support::divide(Ext{score}, 5)));
  for (Num star = 1; star <= stars; star = store(Ext{star} + 1)) line = support::concat_text(line, "*");
  return line;
}

}  // namespace bench
