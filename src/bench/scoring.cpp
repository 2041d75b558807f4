#include "bench/bench.h"

#include <algorithm>
#include <utility>

#include "bench/file_numbers.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/text.h"

namespace bench {
namespace {

using support::Ext;
using support::store;


// The score field starts with the digit 1 and three digits of the score; the extra half
// hundredth lifts a score held just below its hundredths (123.45 is 123.4499969...) onto them.
constexpr double score_offset = 1000.005;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return !text.empty();
}

// A number as a simulator prints one: digits, perhaps a minus sign before them and a point
// among them.
bool is_number(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = text.substr(point + 1);
  return (whole.empty() || all_digits(whole)) && (part.empty() || all_digits(part)) && !(whole.empty() && part.empty());
}

// PMARS writes a warrior's line as its name, "by", its author, "scores" and its points. The
// name and the author can hold any text, "scores" and numbers too, so the points are the
// number that ends the line, after the last "scores". Nothing for any other line.
std::optional<std::string_view> points_text(std::string_view line) {
  constexpr std::string_view word = " scores ";
  const std::size_t at = line.rfind(word);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view number = line.substr(at + word.size());
  if (!is_number(number)) return std::nullopt;
  return number;
}

struct Counts {
  Num wins = 0;
  Num losses = 0;
  Num ties = 0;
};

// PMARS's line after a battle's two warrior lines: "Results:" and the first warrior's wins,
// losses and ties, each after one blank, and nothing else.
std::optional<Counts> results_counts(std::string_view line) {
  constexpr std::string_view head = "Results:";
  if (!line.starts_with(head)) return std::nullopt;
  line.remove_prefix(head.size());
  Num counts[3] = {};
  for (Num& count : counts) {
    if (line.empty() || line.front() != ' ') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t end = std::min(line.find(' '), line.size());
    if (!all_digits(line.substr(0, end))) return std::nullopt;
    count = store(support::parse_number(line.substr(0, end)));
    line.remove_prefix(end);
  }
  if (!line.empty()) return std::nullopt;
  return Counts{counts[0], counts[1], counts[2]};
}

bool is_battle_line(std::string_view line) { return line.starts_with(battle_marker); }

// The battle line names the opponent by its path: a bench folder and the file, or the warrior
// under test itself, quoted as the run quoted it when the path needs it.
std::string opponent_name(std::string_view line) {
  std::string_view path = line.substr(battle_marker.size());
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  std::string name(path);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    const std::string inner = name.substr(1, name.size() - 2);
    name.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
      name += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
  }
  const std::size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// Collects a warrior's battles while "results.tmp" is read. A battle line begins a battle and
// names its opponent; a battle whose output held no result is kept as one without an outcome.
// Lines before the first battle line, from a file written without them, hold battles whose
// opponent is not known.
class BattleLog {
 public:
  explicit BattleLog(Tally& tally) : tally_(tally) {}

  void begin(std::string opponent) {
    finish();
    opponent_ = std::move(opponent);
    named_ = true;
    results_ = 0;
  }

  void add(const Outcome& outcome) {
    tally_.fought.push_back(Battle{opponent_, outcome});
    ++results_;
  }

  // The last outcome of the battle begun last, for the line of counts that follows it.
  Outcome* last_outcome() { return results_ == 0 ? nullptr : &*tally_.fought.back().outcome; }

  void finish() {
    if (named_ && results_ == 0) tally_.fought.push_back(Battle{opponent_, std::nullopt});
    named_ = false;
  }

 private:
  Tally& tally_;
  std::string opponent_;
  bool named_ = false;
  std::size_t results_ = 0;
};

// The frame both simulators' output is read in: a battle's two shares, the tested warrior's
// first, since the batch file names it first, make one outcome. A battle line begins a battle;
// a share left over when a battle or the file ends has lost its partner, and output that lost
// one is not scored. `opens` counts the tested warrior's share into the tally as it comes,
// `closes` makes the battle's outcome of both.
template <class Share>
class Pairing {
 public:
  using Opens = void (*)(Tally&, const Share&);
  using Closes = Outcome (*)(Tally&, const Share& first, const Share& second);

  Pairing(Tally& tally, Opens opens, Closes closes) : tally_(tally), log_(tally), opens_(opens), closes_(closes) {}

  void add(Share share) {
    if (!first_) {
      if (opens_ != nullptr) opens_(tally_, share);
      first_ = std::move(share);
      return;
    }
    log_.add(closes_(tally_, *first_, share));
    first_.reset();
  }

  void begin(std::string opponent) {
    close_battle();
    log_.begin(std::move(opponent));
  }

  // The outcome a line of counts after a battle's two shares belongs to; none while a share
  // waits for its partner.
  Outcome* last_outcome() { return first_ ? nullptr : log_.last_outcome(); }

  void end() {
    close_battle();
    log_.finish();
  }

 private:
  void close_battle() const {
    if (first_) support::raise_failure(support::FailureCode::PastEnd);
  }

  Tally& tally_;
  BattleLog log_;
  Opens opens_;
  Closes closes_;
  std::optional<Share> first_;
};

// A line of the simulator's output, read byte for byte: a name may hold any byte (a CR, a
// byte 26), and none of them may end the file or a line early. The output ends every line; a
// last one without its line end was cut (the disk filled, the simulator was killed), and a
// cut file is never scored.
std::string read_output_line(int file) {
  support::RawLine line = support::file_read_raw_line(file);
  if (!line.ended) support::raise_failure(support::FailureCode::PastEnd);
  return std::move(line.text);
}

// Keeps the lines a battle's result is read from; everything else the simulator or the batch
// file may have written is dropped.
void filter_pmars_results() {
  support::file_open(results_number, settings::results_file, support::FileMode::Input);
  support::file_open(filtered_results_number, settings::filtered_results_file, support::FileMode::Output);
  while (!support::file_at_raw_end(results_number)) {
    const std::string line = read_output_line(results_number);
    if (!points_text(line) && !results_counts(line) && !is_battle_line(line)) continue;
    support::file_write_text(filtered_results_number, line);
    support::file_end_line(filtered_results_number);
  }
  support::file_close(results_number);
  support::file_close(filtered_results_number);
  support::delete_file(settings::results_file);
  support::rename_file(settings::filtered_results_file, settings::results_file);
}

// Exhaust's fields on one line: they end at a comma or at the line's end, leading blanks are
// skipped and tabs and line feeds left out, as a field is read from a file.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(line.find(',', start), line.size());
    std::string_view piece = line.substr(start, comma - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    std::string field;
    for (const char c : piece) {
      if (c != '\t' && c != '\n') field += c;
    }
    fields.push_back(std::move(field));
    if (comma == line.size()) break;
    start = comma + 1;
    // A comma that ends the line leaves one more, empty, field before the line's end.
  }
  return fields;
}

// "WINS TIES" of one warrior: the wins before the first blank, the ties after it. The tested
// warrior's field has both: one without a blank has no ties to cut out and fails with 5 (the
// rest from position 0); the opponent's may be its wins alone.
struct WinsTies {
  Num wins = 0;
  Num ties = 0;
};

enum class Side { Tested, Opponent };

WinsTies wins_ties(const std::string& field, Side side) {
  const Num p = support::find_text(1, field, " ");
  if (p == 0 && side == Side::Opponent) return WinsTies{store(support::parse_number(field)), 0};
  const Num wins = store(support::parse_number(support::left_text(field, p)));
  const Num ties = store(support::parse_number(support::mid_text(field, p)));
  return WinsTies{wins, ties};
}

// The one loop over "results.tmp": battle lines begin battles, and every other line goes to
// the simulator's `read_line`, which hands the pairing what the line holds.
template <class Share, class ReadLine>
void read_battles(Pairing<Share>& pairing, ReadLine read_line) {
  support::file_open(results_number, settings::results_file, support::FileMode::Input);
  while (!support::file_at_raw_end(results_number)) {
    const std::string line = read_output_line(results_number);
    if (!read_line(line)) pairing.begin(opponent_name(line));
  }
  pairing.end();
  support::file_close(results_number);
}

// Exhaust: a line is a battle line or a run of fields, each a warrior's "WINS TIES"; points
// are three a win and one a tie.
Outcome close_exhaust_battle(Tally& tally, const std::string& first, const std::string& second) {
  tally.battles = store(Ext{tally.battles} + 1);
  const WinsTies tested = wins_ties(first, Side::Tested);
  tally.points = store(3 * Ext{tested.wins} + Ext{tally.points} + Ext{tested.ties});
  const WinsTies other = wins_ties(second, Side::Opponent);
  Outcome outcome;
  outcome.points = store(3 * Ext{tested.wins} + Ext{tested.ties});
  outcome.opponent_points = store(3 * Ext{other.wins} + Ext{other.ties});
  outcome.wins = tested.wins;
  outcome.ties = tested.ties;
  return outcome;
}

bool read_exhaust_line(Pairing<std::string>& pairing, const std::string& line) {
  if (is_battle_line(line)) return false;
  for (std::string& field : fields_of(line)) pairing.add(std::move(field));
  return true;
}

// PMARS: a line is a warrior's points, the first warrior's counts after a battle's two
// warrior lines, or (the filter keeps nothing else) a battle line.
void open_pmars_battle(Tally& tally, const Ext& points) {
  tally.battles = store(Ext{tally.battles} + 1);
  tally.points = store(Ext{tally.points} + points);
}

Outcome close_pmars_battle(Tally&, const Ext& first, const Ext& second) {
  Outcome outcome;
  outcome.points = store(first);
  outcome.opponent_points = store(second);
  return outcome;
}

bool read_pmars_line(Pairing<Ext>& pairing, const std::string& line) {
  if (const auto number = points_text(line)) {
    pairing.add(support::parse_number(*number));
    return true;
  }
  if (const auto counts = results_counts(line)) {
    Outcome* outcome = pairing.last_outcome();
    if (outcome != nullptr && !outcome->wins) {
      outcome->wins = counts->wins;
      outcome->losses = counts->losses;
      outcome->ties = counts->ties;
    }
    return true;
  }
  return false;
}

}  // namespace

void score_exhaust_results(Tally& tally) {
  Pairing<std::string> pairing(tally, nullptr, close_exhaust_battle);
  read_battles(pairing, [&pairing](const std::string& line) { return read_exhaust_line(pairing, line); });
}

void score_pmars_results(Tally& tally) {
  filter_pmars_results();
  Pairing<Ext> pairing(tally, open_pmars_battle, close_pmars_battle);
  read_battles(pairing, [&pairing](const std::string& line) { return read_pmars_line(pairing, line); });
}

Num normalise_score(const Tally& tally, Num rounds) {
  // Every step stays in extended precision: rounding a product that lies next to a whole
  // number would move the cut to hundredths across it.
  const Ext scale = support::divide(100, Ext{rounds});
  const Ext per_battle = support::divide(Ext{tally.points}, Ext{tally.battles});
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
  for (std::size_t star = 1; star <= stars; ++star) line = support::concat_text(line, "*");
  return line;
}

}  // namespace bench
