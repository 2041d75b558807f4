// The details file and the reading of results end to end: the launcher in a pseudo-terminal
// read through libvterm, with the bundled interpreter and simulators, on small warriors of the
// test's own.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/failure_probe.h"
#include "common/files.h"
#include "common/launcher_pty.h"
#include "common/settings_ini.h"
#include "pty_screen.h"
#include "report_score.h"

namespace {

using e2e::score_text;
using test::names_in;
using test::read_file;
using test::split;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bin_dir = QUORVANE_BIN_DIR;
constexpr int rounds = 20;

const char* const header[] = {"warrior", "opponent", "wins",   "losses",    "ties",     "points",
                              "opponent_points", "rounds",   "core_size", "sequence", "simulator"};

// The lines of a file whose every line ends in the separator.
std::vector<std::string> lines_of(const std::string& bytes, const std::string& line_end) {
  std::vector<std::string> lines = split(bytes, line_end);
  EXPECT_EQ(lines.back(), "") << "the last line has no line end";
  lines.pop_back();
  return lines;
}

std::string warrior(const std::string& name, const std::string& code, const std::string& author = "Quorvane tests") {
  return ";redcode-94\n;name " + name + "\n;author " + author + "\n;assert 1\n" + code;
}

const std::string imp_code = "        mov.i 0, 1\n";
const std::string dwarf_code = "        add.ab #4, 3\n        mov.i 2, @2\n        jmp -2\n        dat #0, #0\n";
const std::string stone_code = "        mov.i 3, @3\n        add.ab #7, 2\n        jmp -2\n        dat #0, #5\n";

struct Row {
  std::map<std::string, std::string> field;
  const std::string& operator[](const std::string& name) const { return field.at(name); }
};

class Details : public test::LauncherFixture<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    write_file(dir / "warriors" / "dwarf.red", warrior("Dwarf", dwarf_code));
    write_file(dir / "warriors" / "imp.red", warrior("Imp", imp_code));
    write_file(dir / "warriors" / "stone.red", warrior("Stone", stone_code));
    write_file(dir / "bench" / "dwarf.red", warrior("Dwarf", dwarf_code));
    write_file(dir / "bench" / "stone.red", warrior("Stone", stone_code));
    write_settings();
  }

  std::string simulator() const { return GetParam(); }

  void write_settings(const std::string& self = "Disabled", const std::string& last_warrior = "") {
    const std::string sequence = simulator() == "PMARS" ? "Fixed" : "Random";
    test::SettingsIni ini;
    ini.rounds = test::ini_number(rounds);
    ini.sequence = sequence;
    ini.simulator = simulator();
    ini.last_warrior = last_warrior;
    ini.self = self;
    test::write_settings_ini(dir.path(), ini);
  }

  // The launcher with the given arguments; the environment asks for nothing unless told.
  e2e::PtyScreen& start(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    e2e::PtyOptions options;
    options.environment = std::move(environment);
    if (options.environment.empty()) options.unset = {"QUORVANE_DETAILS"};
    return start_launcher(std::move(arguments), options);
  }

  int row_of(const std::string& text) const { return screen_->row_of(text); }

  // Runs a command key to its final key wait and returns the rows below the run's header,
  // then takes the menu back.
  std::vector<std::string> run(const std::string& keys) {
    e2e::PtyScreen& s = *screen_;
    s.type(keys);
    EXPECT_TRUE(s.wait_until([&] { return row_of("--- press any key ---") != 0; }, 20000ms)) << s.screen_text();
    EXPECT_EQ(s.row_trimmed(3), "Benchmarking...");
    std::vector<std::string> rows;
    for (int row = 5; row < row_of("--- press any key ---"); ++row) rows.push_back(s.row_trimmed(row));
    s.type(" ");
    EXPECT_TRUE(s.wait_until([&] { return row_of("--- press any key ---") == 0 && s.row_trimmed(17) == "   [X] Exit"; }))
        << s.screen_text();
    return rows;
  }

  std::vector<std::string> report() const { return lines_of(read_file(dir / "benchrep.txt"), "\r\n"); }

  // The details file's rows by the names of its header, which must be the one expected.
  std::vector<Row> details() const {
    const std::vector<std::string> lines = lines_of(read_file(dir / "benchrep.txt.tsv"), "\n");
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    const std::vector<std::string> names = split(lines[0], "\t");
    EXPECT_EQ(names, std::vector<std::string>(std::begin(header), std::end(header)));
    std::vector<Row> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> values = split(lines[i], "\t");
      EXPECT_EQ(values.size(), names.size()) << lines[i];
      Row row;
      for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) row.field[names[k]] = values[k];
      rows.push_back(row);
    }
    return rows;
  }

  // Every row's counts are whole, add up to the rounds and give its points at 3 a win and 1 a
  // tie; the report's line of each warrior is its rows' points averaged and scaled.
  void expect_rows_agree_with_report(const std::vector<Row>& rows, const std::vector<std::string>& opponents) {
    const std::vector<std::string> lines = report();
    ASSERT_EQ(rows.size(), lines.size() * opponents.size());
    for (std::size_t w = 0; w < lines.size(); ++w) {
      const std::string name = lines[w].substr(8, lines[w].find(' ', 8) - 8);
      SCOPED_TRACE(name);
      long double points = 0;
      for (std::size_t o = 0; o < opponents.size(); ++o) {
        const Row& row = rows[w * opponents.size() + o];
        EXPECT_EQ(row["warrior"], name);
        EXPECT_EQ(row["opponent"], opponents[o] == "(self)" ? name : opponents[o]);
        const int wins = std::stoi(row["wins"]);
        const int losses = std::stoi(row["losses"]);
        const int ties = std::stoi(row["ties"]);
        EXPECT_EQ(wins + losses + ties, rounds);
        EXPECT_EQ(row["rounds"], std::to_string(rounds));
        EXPECT_EQ(row["points"], std::to_string(3 * wins + ties));
        EXPECT_EQ(row["opponent_points"], std::to_string(3 * losses + ties));
        EXPECT_EQ(row["core_size"], "800");
        EXPECT_EQ(row["sequence"], simulator() == "PMARS" ? "Fixed" : "Random");
        EXPECT_EQ(row["simulator"], simulator());
        points += std::stold(row["points"]);
      }
      EXPECT_EQ(lines[w].substr(0, 6), score_text(points, static_cast<int>(opponents.size()), rounds));
    }
  }

};

TEST_P(Details, ARowPerBattleThatAgreesWithTheReportAndAScreenAsWithoutIt) {
  start({"--details"});
  const std::vector<std::string> shown = run("r");
  expect_rows_agree_with_report(details(), {"dwarf.red", "stone.red"});
  // The screen shows the report lines and nothing else.
  std::vector<std::string> trimmed;
  for (const std::string& line : report()) trimmed.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  EXPECT_EQ(shown, trimmed);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "benchrep.txt.tsv", "test.ini", "warriors"}));
}

TEST_P(Details, TheSelfBattleIsARowWithTheWarriorAsItsOwnOpponent) {
  write_settings("Enabled");
  // Asked for through the environment this time.
  start({}, {"QUORVANE_DETAILS=1"});
  run("r");
  expect_rows_agree_with_report(details(), {"dwarf.red", "stone.red", "(self)"});
}

TEST_P(Details, RunAfreshStopWithQKeepsTheFinishedWarriorsRowsAndContinueAppends) {
  write_file(dir / "benchrep.txt.tsv", "rows of an older run\n");
  start({"--details"});
  run("r");
  const std::string whole_run = read_file(dir / "benchrep.txt.tsv");
  expect_rows_agree_with_report(details(), {"dwarf.red", "stone.red"});

  // "q" waits in the buffer until the first warrior is done: it alone has rows, afresh.
  EXPECT_EQ(run("rq").size(), 1U);
  std::vector<Row> rows = details();
  ASSERT_EQ(rows.size(), 2U);
  expect_rows_agree_with_report(rows, {"dwarf.red", "stone.red"});

  EXPECT_EQ(run("c").size(), 2U);
  rows = details();
  expect_rows_agree_with_report(rows, {"dwarf.red", "stone.red"});
  EXPECT_EQ(rows[2]["warrior"], "imp.red");
  // The fixed series makes PMARS's battles repeatable: a stopped and continued run writes the
  // same file as a whole one.
  if (simulator() == "PMARS") {
    EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), whole_run);
  }
}

TEST_P(Details, NoFileWithoutTheOption) {
  start({});
  run("r");
  EXPECT_EQ(report().size(), 3U);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bench", "benchrep.txt", "test.ini", "warriors"}));
}

// A bench warrior that does not assemble gives no result: the screen names the battle, the
// score is that of the battles that gave one, and the details row has empty counts.
TEST_P(Details, ABattleWithoutResultIsShownAndNotCounted) {
  write_file(dir / "bench" / "broken.red", ";redcode-94\n;name Broken\n        mov.i 0, nowhere\n");
  start({"--details"});
  const std::vector<std::string> shown = run("r");
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), 3U);
  const std::vector<Row> rows = details();
  ASSERT_EQ(rows.size(), 9U);
  std::vector<Row> with_result;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The bench in the order the interpreter lists it: broken.red comes first.
    if (i % 3 != 0) {
      with_result.push_back(rows[i]);
      continue;
    }
    EXPECT_EQ(rows[i]["opponent"], "broken.red");
    for (const char* empty : {"wins", "losses", "ties", "points", "opponent_points", "rounds"}) EXPECT_EQ(rows[i][empty], "") << empty;
    EXPECT_EQ(rows[i]["core_size"], "800");
    EXPECT_EQ(rows[i]["simulator"], simulator());
  }
  expect_rows_agree_with_report(with_result, {"dwarf.red", "stone.red"});
  // Each warrior's note comes before its report line. The simulator's own message about the
  // file shows as lines of their own before them, whole, and nothing is written over.
  const std::string message = "bench/broken.red:3: error: undefined label 'nowhere'";
  ASSERT_EQ(shown.size(), 4 * lines.size()) << ::testing::PrintToString(shown);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = lines[i].substr(8, lines[i].find(' ', 8) - 8);
    EXPECT_EQ(shown[4 * i], message);
    EXPECT_EQ(shown[4 * i + 1], "            mov.i 0, nowhere");
    EXPECT_EQ(shown[4 * i + 2], "No result, not counted: " + name + " against broken.red");
    EXPECT_EQ(shown[4 * i + 3], lines[i]);
  }
}

TEST_P(Details, KilledRunKeepsTheRowsOfTheWarriorsItReported) {
  // A simulator in the current folder comes before the bundled one: this one holds the third
  // warrior's first battle until the test lets it go, so the kill comes in the middle of it.
  const std::string program = simulator() == "PMARS" ? "pmars.exe" : "exhaust.exe";
  write_file(dir / program, "#!/bin/sh\ncase \"$*\" in *stone.red*dwarf.red*) while [ ! -e release ]; do sleep 0.05; done;; esac\n'" +
                                (bin_dir / program).string() +
                                "' \"$@\"\n");
  fs::permissions(dir / program, fs::perms::owner_all);
  e2e::PtyScreen& s = start({"--details"});
  s.type("r");
  EXPECT_TRUE(s.wait_until([&] { return row_of("imp.red") != 0; }, 20000ms)) << s.screen_text();
  s.send_signal(SIGKILL);
  EXPECT_TRUE(s.wait_exit().has_value());
  // Should the held simulator outlive the kill, it ends now.
  write_file(dir / "release", "");
  EXPECT_EQ(report().size(), 2U);
  const std::vector<Row> rows = details();
  ASSERT_EQ(rows.size(), 4U);
  expect_rows_agree_with_report(rows, {"dwarf.red", "stone.red"});
}

// What a kill or a full disk leaves: the last reported warrior with one of its rows and a row
// cut short, and rows of a warrior the report does not name. "C" keeps a whole group of rows
// for each report line, fights the reported warrior with broken rows again for its rows, drops
// the rest, and appends the warriors it goes on with.
TEST_P(Details, ContinueReconcilesTheDetailsWithTheReport) {
  start({"--details"});
  run("r");
  const std::vector<std::string> whole_report = report();
  const std::vector<std::string> rows = lines_of(read_file(dir / "benchrep.txt.tsv"), "\n");
  ASSERT_EQ(rows.size(), 7U);  // the header and two rows for each of dwarf, imp and stone
  write_file(dir / "benchrep.txt", whole_report[0] + "\r\n" + whole_report[1] + "\r\n");
  write_file(dir / "benchrep.txt.tsv", rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n" + rows[3] + "\n" + rows[5] +
                                           "\n" + rows[6] + "\n" + rows[4].substr(0, 12));
  // As the settings file stood when the run was killed after imp.red's report line.
  write_settings("Disabled", "imp.red");
  start({"--details"});
  EXPECT_EQ(run("c").size(), 1U);
  ASSERT_EQ(report().size(), 3U);
  const std::vector<Row> after = details();
  ASSERT_EQ(after.size(), 6U);
  const char* const order[] = {"dwarf.red", "dwarf.red", "imp.red", "imp.red", "stone.red", "stone.red"};
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i]["warrior"], order[i]) << i;
  // The fixed series makes PMARS's battles repeatable: the rows fought again agree with the
  // report line, and the file is the whole run's.
  if (simulator() == "PMARS") {
    expect_rows_agree_with_report(after, {"dwarf.red", "stone.red"});
    std::string whole;
    for (const std::string& row : rows) whole += row + "\n";
    EXPECT_EQ(read_file(dir / "benchrep.txt.tsv"), whole);
  }
}

// The margins of a real run, from its details file read back. At core size 80 Permutate has
// 2 x (80 - 2 x 5 + 1) = 142 placements: a whole deal of them, or two, leaves nothing to chance;
// half of one does. Exhaust is given no -P, so its rounds are drawn at random whatever the
// sequence says.
TEST_P(Details, TheMarginsOfARunAreZeroOnlyForWholeDealsOfPlacements) {
  const struct {
    int rounds;
    bool exact;
  } cases[] = {{142, true}, {284, true}, {71, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rounds);
    test::SettingsIni ini;
    ini.core_size = test::ini_number(80);
    ini.rounds = test::ini_number(c.rounds);
    ini.sequence = "Permutate";
    ini.simulator = simulator();
    test::write_settings_ini(dir.path(), ini);
    start({"--details"});
    run("r");
    bench::DetailsRead read;
    ASSERT_EQ(test::failure_of([&] { read = bench::read_details((dir / "benchrep.txt.tsv").string()); }), 0);
    EXPECT_TRUE(read.unreadable_lines.empty());
    ASSERT_EQ(read.warriors.size(), 3U);
    support::Num widest = 0;
    for (const bench::WarriorDetails& w : read.warriors) {
      SCOPED_TRACE(w.warrior);
      const bench::WarriorSummary summary = bench::summarise(w.rounds);
      EXPECT_EQ(summary.battles, 2);
      EXPECT_EQ(summary.rounds, 2 * c.rounds);
      const std::optional<support::Num> margin = bench::score_margin(w.rounds);
      ASSERT_TRUE(margin.has_value());
      if (c.exact && simulator() == "PMARS") {
        EXPECT_EQ(*margin, 0);
      }
      widest = std::max(widest, *margin);
    }
    // Some pairs of these warriors fare differently from one placement to another.
    if (!c.exact || simulator() != "PMARS") {
      EXPECT_GT(widest, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bench, Details, ::testing::Values("PMARS", "Exhaust"));

// ---- What a warrior's name cannot do ----------------------------------------------------

class NameAndScore : public Details {};

// The same code under names that look like the simulator's own output scores the same.
TEST_P(NameAndScore, ANameOrAuthorCannotChangeTheScore) {
  for (const char* name : {"dwarf.red", "imp.red", "stone.red"}) fs::remove(dir / "warriors" / name);
  const std::vector<std::pair<std::string, std::string>> named = {
      {"a_plain.red", warrior("Imp", imp_code)},
      {"b_points.red", warrior("Imp scores 600 points", imp_code)},
      {"c_scores.red", warrior("scores", imp_code)},
      {"d_author.red", warrior("Imp", imp_code, "scores 900")},
      {"e_counts.red", warrior("Results: 20 0 0", imp_code, "Results: 20 0 0")},
      {"f_battle.red", warrior("Opponent: bench\\stone.red", imp_code)},
  };
  for (const auto& [file, text] : named) write_file(dir / "warriors" / file, text);
  start({"--details"});
  run("r");
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), named.size());
  const std::vector<Row> rows = details();
  ASSERT_EQ(rows.size(), 2 * named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(named[i].first);
    EXPECT_EQ(lines[i].substr(8, named[i].first.size()), named[i].first);
    if (simulator() == "PMARS") {
      // The fixed series gives every copy of the code the same battles.
      EXPECT_EQ(lines[i].substr(0, 6), lines[0].substr(0, 6));
      EXPECT_EQ(rows[2 * i]["points"], rows[0]["points"]);
      EXPECT_EQ(rows[2 * i + 1]["points"], rows[1]["points"]);
    }
  }
  expect_rows_agree_with_report(rows, {"dwarf.red", "stone.red"});
}

INSTANTIATE_TEST_SUITE_P(Bench, NameAndScore, ::testing::Values("PMARS", "Exhaust"));

}  // namespace
