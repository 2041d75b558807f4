/*
 * Checks how simulator output becomes a benchmark score, from raw text to the printed line. A test
 * writes results.tmp, a scorer for the PMARS or the Exhaust form reads it and adds points, battles
 * and one fought entry per opponent to a Tally, then normalise_score turns the tally into a score
 * and format_report_line prints that score. The scorers take no file name, so results.tmp must be
 * written before they are called. Failures are observed as numeric codes through failure_of. The
 * later sections feed normalise_score and format_report_line directly, without a file.
 */
#include "bench/bench.h"

#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"

namespace {

using bench::Tally;
using test::crlf;
using test::failure_of;
using test::read_file;
using test::write_file;
using test::InMenuFolder;

using Scoring = InMenuFolder;

// Columns 1 to 22 of a report line: the score text, two blanks, the name in 13 columns and one
// blank; the stars start in column 23.
std::string report(const std::string& score_text, const std::string& name_field) {
  // name_field must hold at most 13 characters. The subtraction is unsigned, so a longer name
  // would wrap to a huge blank count; callers testing a long name pass it already cut.
  return score_text + "  " + name_field + std::string(13 - name_field.size(), ' ') + " ";
}

// ---- PMARS form -------------------------------------------------------------------------

TEST_F(Scoring, PmarsTwoBattlesAtTwoHundredRounds) {
  // The first warrior line of each pair is the tested warrior, so the points are 437 + 213 = 650
  // and the 109 and 300 of the opponents are left out. Over 2 battles of 200 rounds, 650 / 2 * 100
  // / 200 gives 162.5. One star stands for each full 5 points, so 162.5 / 5 = 32.5 gives 32 stars.
  write_file("results.tmp", crlf({"Tested by Quorvane team scores 437", "Rock by Someone scores 109",
                                  "Results: 140 53 7", "Tested by Quorvane team scores 213",
                                  "Paper by Someone scores 300", "Results: 61 91 9"}));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.points, 650);
  EXPECT_EQ(tally.battles, 2);
  const bench::Num score = bench::normalise_score(tally, 200);
  EXPECT_EQ(score, 162.5F);
  EXPECT_EQ(bench::format_report_line(score, "tested.red"),
            report("162.50", "tested.red") + std::string(32, '*'));
}

// The scorer rewrites results.tmp as it filters, so the test can read the file afterwards to see
// which lines survived. A line that is kept is not necessarily used: the counts line survives but
// adds nothing to the tally.
TEST_F(Scoring, PmarsFilterKeepsOnlyTheLinesAResultIsReadFrom) {
  write_file("results.tmp", crlf({
                                "scores 999 at the very start",  // no points at its end: dropped
                                "",                              // dropped
                                "Results: 1 2 3",                // counts: kept
                                "Results: 1 2 3 4",              // not the form of a battle's counts: dropped
                                "x scores",                      // dropped
                                "Opponent: bench\\x.red",         // the batch file's battle line: kept
                                "A by B scores 10",              // kept
                                "Ascores 7",                     // "scores" is no word of its own here: dropped
                                "Warning: scores  only",         // dropped
                                "C by D scores 4",               // kept
                            }));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(read_file("results.tmp"),
            crlf({"Results: 1 2 3", "Opponent: bench\\x.red", "A by B scores 10", "C by D scores 4"}));
  EXPECT_FALSE(std::filesystem::exists("result1.tmp"));
  // One battle, (10, 4); the counts before it belong to no battle.
  EXPECT_EQ(tally.battles, 1);
  // The two kept warrior lines form one pair: 10 belongs to the tested warrior and 4 to its
  // opponent.
  EXPECT_EQ(tally.points, 10);
  ASSERT_EQ(tally.fought.size(), 1U);
  ASSERT_TRUE(tally.fought[0].outcome);
  // Had the earlier "Results: 1 2 3" been attached to this battle, wins would be 1 and this check
  // would fail.
  EXPECT_FALSE(tally.fought[0].outcome->wins);
}

// Scorers add to the tally and do not clear it: 10 + 1.5 points and 3 + 1 battles. A caller that
// wants a fresh count must pass a fresh Tally. Points may carry a fraction, and a warrior line
// needs no "by".
TEST_F(Scoring, PmarsAddsToWhatTheTallyHeld) {
  write_file("results.tmp", crlf({"a scores 1.5", "b scores 0"}));
  Tally tally{10, 3};
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.points, 11.5F);
  EXPECT_EQ(tally.battles, 4);
}

// Output without any warrior line is no failure for the scorer, which just leaves battles at 0.
// The failure, code 11, comes later, when normalise_score divides by that 0.
TEST_F(Scoring, PmarsWithNoBattleFailsWhenNormalised) {
  write_file("results.tmp", crlf({"pmars: error in warrior", "Results: 0 0 0"}));
  Tally tally;
  // The filter empties the file; an empty file is at its end at once.
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.battles, 0);
  EXPECT_EQ(failure_of([&] { bench::normalise_score(tally, 200); }), 11);
}

// ---- Exhaust form -----------------------------------------------------------------------

TEST_F(Scoring, ExhaustTwoBattlesAtTwoHundredRounds) {
  // Each field holds wins and ties, and two fields make a battle, the tested warrior's first. Its
  // points are 3 * wins + ties: 3 * 150 + 12 = 462 and 3 * 90 + 30 = 300, together 762.
  write_file("results.tmp", crlf({"150 12", "38 150", "90 30", "80 90"}));
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.points, 762);
  EXPECT_EQ(tally.battles, 2);
  const bench::Num score = bench::normalise_score(tally, 200);
  EXPECT_EQ(score, 190.5F);
  EXPECT_EQ(bench::format_report_line(score, "x.red"), report("190.50", "x.red") + std::string(38, '*'));
}

// The fields are "3 1", "7 0", "2 2" and "9 9", so the second battle begins on the first line and
// ends on the second. Pairing goes by fields, not by lines. The tested warrior owns the first and
// third field: 10 + 8 = 18 points.
TEST_F(Scoring, ExhaustFieldsEndAtCommasAndLineEnds) {
  // Two battles on one line, a comma between them; leading blanks of a field are skipped.
  write_file("results.tmp", "  3 1,7 0,2 2\r\n9 9\r\n");
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.battles, 2);
  EXPECT_EQ(tally.points, 3 * 3 + 1 + 3 * 2 + 2);
}

// ---- Battle by battle -------------------------------------------------------------------

// The output of one PMARS battle as the batch file leaves it: its battle line, the two warriors'
// lines and the counts.
std::vector<std::string> pmars_battle(const std::string& opponent_path, const std::string& tested_line,
                                      const std::string& other_line, const std::string& counts) {
  // The order matters to the scorer: the battle line opens the entry, the tested warrior comes
  // before the other, and the counts come after both.
  return {"Opponent: " + opponent_path, tested_line, other_line, counts};
}

// Flattens whole battles into one list of lines in the order given, so that crlf can end every
// line the same way.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// points is what the tested line must yield; what labels the case in messages and, with its odd
// characters replaced, names the test.
struct NamedLine {
  const char* what;
  std::string tested_line;
  bench::Num points;
};

class PmarsNames : public InMenuFolder, public ::testing::WithParamInterface<NamedLine> {};

// Whatever a warrior's name or author holds, the points are the ones the simulator gave, and the
// battles pair as they were fought.
TEST_P(PmarsNames, ReadThePointsTheSimulatorGave) {
  const NamedLine& c = GetParam();
  // The second battle is fixed and plain. If a strange name in the first one swallowed or added a
  // line, the pairs would shift and the second opponent or its 90 points would come out wrong.
  write_file("results.tmp",
             crlf(joined({pmars_battle("bench\\one.red", c.tested_line, "One by Someone scores 120", "Results: 8 40 12"),
                                pmars_battle("bench\\two.red", "Imp by Anonymous scores 30", "Two by Someone scores 90",
                                             "Results: 0 30 30")})));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.battles, 2) << c.what;
  // The 30 is the tested warrior's share of the fixed second battle, so the plain case adds up to
  // 103.
  EXPECT_EQ(tally.points, c.points + 30) << c.what;
  ASSERT_EQ(tally.fought.size(), 2U) << c.what;
  EXPECT_EQ(tally.fought[0].opponent, "one.red");
  ASSERT_TRUE(tally.fought[0].outcome) << c.what;
  EXPECT_EQ(tally.fought[0].outcome->points, c.points) << c.what;
  EXPECT_EQ(tally.fought[0].outcome->opponent_points, 120) << c.what;
  // Wins come from the counts line, while points come from the warrior line: 8 wins and 12 ties
  // would make 36, yet the plain case must give 73.
  EXPECT_EQ(tally.fought[0].outcome->wins, 8) << c.what;
  EXPECT_EQ(tally.fought[1].opponent, "two.red");
  ASSERT_TRUE(tally.fought[1].outcome) << c.what;
  EXPECT_EQ(tally.fought[1].outcome->opponent_points, 90) << c.what;
}

// Each line ends in the true points, 73, with a decoy before it. In "Imp by scores 900 scores 73"
// the last "scores" decides, not the first. In the last case, a split at the lone carriage return
// would open a third battle for x.red and break the check on the number of fought entries.
INSTANTIATE_TEST_SUITE_P(
    Scoring, PmarsNames,
    ::testing::Values(NamedLine{"plain", "Imp by Anonymous scores 73", 73},
                      NamedLine{"points in the name", "Imp scores 600 points by Anonymous scores 73", 73},
                      NamedLine{"name that begins with scores", "scores by Anonymous scores 73", 73},
                      NamedLine{"name that is only a number", "600 by Anonymous scores 73", 73},
                      NamedLine{"points in the author", "Imp by scores 900 scores 73", 73},
                      NamedLine{"name ending as a warrior line does", "Imp scores 600 by x scores 73", 73},
                      NamedLine{"counts in the name", "Results: 200 0 0 by A scores 73", 73},
                      NamedLine{"a battle line in the name", "Opponent: bench\\two.red by A scores 73", 73},
                      // Bytes that end a DOS text or a DOS line, which the simulator prints as
                      // they stand: they neither end the file nor split the line.
                      NamedLine{"an end-of-text byte after fake points", "Evil scores 0\x1a by Anonymous scores 73", 73},
                      NamedLine{"an end-of-text byte ending the name", "Evil\x1a by Anonymous scores 73", 73},
                      NamedLine{"a carriage return after fake points", "Evil scores 300\r by Anonymous scores 73", 73},
                      NamedLine{"a carriage return and a fake battle line",
                                "Evil\rOpponent: bench\\x.red\r by A scores 73", 73}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, and must differ within the
      // suite, so labels must stay distinct after the replacement. The cast is needed because
      // isalnum is undefined for negative char values.
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// battles and fought.size() can differ: the broken opponent gets an entry with an empty outcome,
// but does not count as a battle and so does not lower the average. Points are 40 + 20 = 60.
TEST_F(Scoring, PmarsBattleWithoutResultIsKeptButNotCounted) {
  write_file("results.tmp",
             crlf(joined({pmars_battle("bench\\one.red", "Imp by A scores 40", "One by B scores 10", "Results: 10 0 10"),
                                {"Opponent: bench\\broken.red"},
                                pmars_battle("\"my warriors\\imp \"\"2\"\".red\"", "Imp by A scores 20",
                                             "Imp by A scores 20", "Results: 0 0 20")})));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.battles, 2);
  EXPECT_EQ(tally.points, 60);
  ASSERT_EQ(tally.fought.size(), 3U);
  EXPECT_EQ(tally.fought[1].opponent, "broken.red");
  EXPECT_FALSE(tally.fought[1].outcome);
  // The self battle names the warrior by its quoted path.
  EXPECT_EQ(tally.fought[2].opponent, "imp \"2\".red");
  ASSERT_TRUE(tally.fought[2].outcome);
  EXPECT_EQ(tally.fought[2].outcome->losses, 0);
  EXPECT_EQ(tally.fought[2].outcome->ties, 20);
}

// The outcome exists as soon as both warrior lines are there; the counts are extra. Code that
// reads wins or losses must therefore cope with their absence even when outcome is set.
TEST_F(Scoring, PmarsLastBattleWithoutResultAndNoCountsLine) {
  // A simulator that prints no counts still gives the points; a last battle line with nothing
  // after it is a battle without result.
  write_file("results.tmp", crlf({"Opponent: b\\one.red", "A by B scores 7", "C by D scores 3", "Opponent: b\\two.red"}));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.battles, 1);
  EXPECT_EQ(tally.points, 7);
  ASSERT_EQ(tally.fought.size(), 2U);
  ASSERT_TRUE(tally.fought[0].outcome);
  EXPECT_FALSE(tally.fought[0].outcome->wins);
  EXPECT_FALSE(tally.fought[0].outcome->losses);
  EXPECT_EQ(tally.fought[1].opponent, "two.red");
  EXPECT_FALSE(tally.fought[1].outcome);
}

// Battle lines are optional in Exhaust output, but where present they name the entries. The broken
// opponent has no fields before the next battle line, so the fields after it go to two.red and not
// to broken.red.
TEST_F(Scoring, ExhaustBattleByBattle) {
  write_file("results.tmp", crlf({"Opponent: bench\\one.red", "150 12", "38 150", "Opponent: bench\\broken.red",
                                  "Opponent: bench\\two.red", "90 30", "80 90"}));
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.battles, 2);
  EXPECT_EQ(tally.points, 762);
  ASSERT_EQ(tally.fought.size(), 3U);
  EXPECT_EQ(tally.fought[0].opponent, "one.red");
  ASSERT_TRUE(tally.fought[0].outcome);
  EXPECT_EQ(tally.fought[0].outcome->points, 462);
  // The second field, "38 150", is the opponent's and is scored by the same rule: 3 * 38 + 150 =
  // 264.
  EXPECT_EQ(tally.fought[0].outcome->opponent_points, 3 * 38 + 150);
  EXPECT_EQ(tally.fought[0].outcome->wins, 150);
  EXPECT_EQ(tally.fought[0].outcome->ties, 12);
  // Exhaust prints no losses; they are the rounds left over.
  EXPECT_FALSE(tally.fought[0].outcome->losses);
  EXPECT_EQ(tally.fought[1].opponent, "broken.red");
  EXPECT_FALSE(tally.fought[1].outcome);
  ASSERT_TRUE(tally.fought[2].outcome);
  EXPECT_EQ(tally.fought[2].outcome->points, 300);
}

TEST_F(Scoring, ExhaustReadsByteForByteAndAByte26EndsNothing) {
  // The literals are split after \x1a because a hex escape takes every hex digit that follows, and
  // both "b" and "4" are hex digits. Joined, they would form another character.
  write_file("results.tmp", crlf({"Opponent: bench\\a\x1a" "b.red", "1 2,3 \x1a" "4", "Opponent: bench\\c.red", "5 0", "0 5"}));
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.battles, 2);
  // The first battle gives 3 * 1 + 2 = 5 and the second 3 * 5 = 15. If byte 26 ended the file, the
  // second battle would be lost.
  EXPECT_EQ(tally.points, 3 * 1 + 2 + 3 * 5);
  ASSERT_EQ(tally.fought.size(), 2U);
  EXPECT_EQ(tally.fought[0].opponent, "a\x1a" "b.red");
  EXPECT_EQ(tally.fought[1].opponent, "c.red");
}

// ---- Output that is not scored ------------------------------------------------------------

using Scorer = void (*)(Tally&);

// Pairs one scorer with one input, so that both output forms share a single test body.
struct FailingResults {
  const char* what;
  Scorer scorer;
  std::string bytes;  // none: no results.tmp at all
  int code;
};

// What a failing case shows for its parameter.
void PrintTo(const FailingResults& c, std::ostream* os) { *os << c.what; }

// The PrintTo overload above is found by its parameter type, so it must stay in the same namespace
// as FailingResults.
class ScoringFailures : public InMenuFolder, public ::testing::WithParamInterface<FailingResults> {};

TEST_P(ScoringFailures, EndWithTheirCode) {
  // Empty bytes stand for a missing file, so this table cannot express a file that exists but is
  // empty.
  if (!GetParam().bytes.empty()) write_file("results.tmp", GetParam().bytes);
  Tally tally;
  EXPECT_EQ(failure_of([&] { GetParam().scorer(tally); }), GetParam().code) << GetParam().what;
}

constexpr Scorer pmars = bench::score_pmars_results;
constexpr Scorer exhaust = bench::score_exhaust_results;

// Code 53 is a missing file, 62 is output that stops short or leaves a pair incomplete, and 5 is a
// field that does not hold two numbers. The cut Exhaust file has four fields, an even number, so
// it is the missing line end after "7 8" that must be noticed. In the partner cases a battle line
// closes the battle before it: a lone field is not paired with one from the next battle.
INSTANTIATE_TEST_SUITE_P(
    Scoring, ScoringFailures,
    ::testing::Values(
        FailingResults{"pmars: missing results.tmp", pmars, "", 53},
        FailingResults{"pmars: odd number of kept lines", pmars, crlf({"a scores 1", "b scores 2", "c scores 3"}), 62},
        FailingResults{"pmars: a file cut inside its last line", pmars,
                       crlf({"Opponent: bench\\one.red", "a by b scores 100", "c by d scores 2"}) +
                           "Opponent: bench\\two.red\r\ne by f scores 1",
                       62},
        FailingResults{"pmars: a warrior line without its partner in a battle", pmars,
                       crlf({"Opponent: b\\one.red", "A by B scores 7", "Opponent: b\\two.red", "A by B scores 7",
                             "C by D scores 3"}),
                       62},
        FailingResults{"exhaust: missing results.tmp", exhaust, "", 53},
        FailingResults{"exhaust: odd number of fields", exhaust, crlf({"1 2", "3 4", "5 6"}), 62},
        FailingResults{"exhaust: first field without a blank", exhaust, crlf({"150", "12 0"}), 5},
        FailingResults{"exhaust: a file cut inside its last line", exhaust, "1 2\r\n3 4\r\n5 6\r\n7 8", 62},
        FailingResults{"exhaust: a field without its partner in a battle", exhaust,
                       crlf({"Opponent: b\\one.red", "1 2", "Opponent: b\\two.red", "1 2", "3 4"}), 62}));

// ---- Normalising ------------------------------------------------------------------------

struct Normalised {
  // The points of all battles together; rounds is the number fought in each battle, so 600 points
  // from 1 battle of 200 rounds is a win in every round and gives 300.
  bench::Num score;
  bench::Num battles;
  bench::Num rounds;
  bench::Num expected;
};

// What a failing case shows for its parameter.
void PrintTo(const Normalised& c, std::ostream* os) { *os << c.score << " points, " << c.battles << " battles, " << c.rounds << " rounds"; }

class Normalise : public ::testing::TestWithParam<Normalised> {};

TEST_P(Normalise, ScalesToOneHundredRoundsAndCutsToHundredths) {
  // This fixture does no set-up of its own, so the failure state and the handler are put in place
  // before the call.
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const Normalised& c = GetParam();
  // The comparison is exact, so a change in the order or the precision of the arithmetic shows up
  // as a difference of one hundredth.
  EXPECT_EQ(bench::normalise_score(Tally{c.score, c.battles}, c.rounds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scoring, Normalise,
    ::testing::Values(Normalised{650, 2, 200, 162.5F}, Normalised{762, 2, 200, 190.5F},
                      Normalised{600, 1, 200, 300}, Normalised{0, 5, 200, 0},
                      Normalised{10, 3, 100, 3.33F},  // cut, not rounded
                      Normalised{20, 3, 100, 6.66F},
                      // 100 / 3 held in extended precision lies below a third, so the
                      // product stays below 25000; in double it rounds up to it.
                      Normalised{15, 2, 3, 249.99F},
                      // Rounding the intermediates to single precision would give 220.
                      Normalised{77, 5, 7, 219.99F}));

TEST(NormaliseFailures, ZeroBattlesOrRoundsDivideByZero) {
  // The first case is 0 / 0, which must fail with the same code as 5 / 0 and not yield a NaN. The
  // third has a battle but no rounds, which checks the other divisor. The expected field is not
  // used here.
  for (const Normalised& c : {Normalised{0, 0, 200, 0}, Normalised{5, 0, 200, 0}, Normalised{5, 1, 0, 0}}) {
    // Every pass provokes a failure, so the state is reset before each one, and once more after
    // the loop for the tests that follow.
    support::reset_failure_state();
    EXPECT_EQ(failure_of([&c] { bench::normalise_score(Tally{c.score, c.battles}, c.rounds); }), 11) << c.score << " / " << c.battles << " at " << c.rounds;
  }
  support::reset_failure_state();
}

// ---- Report line ------------------------------------------------------------------------

struct ReportLine {
  bench::Num score;
  const char* warrior;
  std::string expected;
};

// What a failing case shows for its parameter.
void PrintTo(const ReportLine& c, std::ostream* os) { *os << c.warrior << " at " << c.score; }

class Format : public ::testing::TestWithParam<ReportLine> {};

TEST_P(Format, ScoreNameFieldAndStars) {
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const ReportLine& c = GetParam();
  EXPECT_EQ(bench::format_report_line(c.score, c.warrior), c.expected);
}

// Scores take three digits, a point and two decimals. 5.1F is held as about 5.0999999 and must
// still print as 005.10, while 4.99F must not reach its first star. A name of exactly 13
// characters still leaves one blank before the stars, a longer one is cut to 13, and an empty one
// becomes blanks, so the stars keep their column.
INSTANTIATE_TEST_SUITE_P(
    Scoring, Format,
    ::testing::Values(ReportLine{0, "a.red", report("000.00", "a.red")},
                      ReportLine{4.99F, "a.red", report("004.99", "a.red")},
                      ReportLine{5, "a.red", report("005.00", "a.red") + "*"},
                      ReportLine{5.1F, "a.red", report("005.10", "a.red") + "*"},
                      ReportLine{5.5F, "a.red", report("005.50", "a.red") + "*"},
                      ReportLine{12.3F, "a.red", report("012.30", "a.red") + "**"},
                      // Held as 123.4499969...: the half hundredth lifts it back.
                      ReportLine{123.45F, "a.red", report("123.45", "a.red") + std::string(24, '*')},
                      ReportLine{90.1F, "thirteen1.red", report("090.10", "thirteen1.red") + std::string(18, '*')},
                      ReportLine{1, "averyveryverylongname.red", report("001.00", "averyveryvery")},
                      ReportLine{1, "", report("001.00", "")}));

// 22 columns before the stars plus 300 / 5 = 60 stars make 82. The expected text is written out
// here instead of built with report, so a mistake in that helper cannot hide one in the layout.
TEST(FormatWidth, ThreeHundredGivesSixtyStarsInALineOf82) {
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const std::string line = bench::format_report_line(300, "imp.red");
  EXPECT_EQ(line.size(), 82U);
  EXPECT_EQ(line.substr(0, 22), "300.00  imp.red       ");
  EXPECT_EQ(line.substr(22), std::string(60, '*'));
}

}  // namespace
