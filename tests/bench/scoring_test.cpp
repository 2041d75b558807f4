#include "bench/bench.h"

#include <string>
#include <vector>

#include "bench_fixture.h"

namespace {

using bench::Tally;
using bench_test::InScratchFolder;

using Scoring = InScratchFolder;

// Columns 1 to 22 of a report line: the score text, two blanks, the name in 13 columns and one
// blank; the stars start in column 23.
std::string report(const std::string& score_text, const std::string& name_field) {
  return score_text + "  " + name_field + std::string(13 - name_field.size(), ' ') + " ";
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// ---- PMARS form -------------------------------------------------------------------------

TEST_F(Scoring, PmarsTwoBattlesAtTwoHundredRounds) {
  write_file("results.tmp", crlf_lines({"Tested by Quorvane team scores 437", "Rock by Someone scores 109",
                                        "Results: 140 53 7", "Tested by Quorvane team scores 213",
                                        "Paper by Someone scores 300", "Results: 61 91 9"}));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.score, 650);
  EXPECT_EQ(tally.battles, 2);
  const bench::Num score = bench::normalise_score(tally, 200);
  EXPECT_EQ(score, 162.5F);
  EXPECT_EQ(bench::format_report_line(score, "tested.red"),
            report("162.50", "tested.red") + std::string(32, '*'));
}

TEST_F(Scoring, PmarsFilterKeepsOnlyLinesWithScoresAfterTheFirstCharacter) {
  write_file("results.tmp", crlf_lines({
                                "scores 999 at the very start",  // dropped
                                "",                              // dropped
                                "Results: 1 2 3",                // dropped
                                "x scores",                      // no blank after: dropped
                                "A by B scores 10",              // kept
                                "Ascores 7",                     // "scores " after one character: kept
                                "Warning: scores  only",         // kept
                                "C by D scores 4",               // kept
                            }));
  Tally tally;
  bench::score_pmars_results(tally);
  EXPECT_EQ(read_file("results.tmp"),
            crlf_lines({"A by B scores 10", "Ascores 7", "Warning: scores  only", "C by D scores 4"}));
  EXPECT_FALSE(exists("result1.tmp"));
  // Pairs (10, 7) and (text that is no number, 4): the first of each counts.
  EXPECT_EQ(tally.battles, 2);
  EXPECT_EQ(tally.score, 10);
}

TEST_F(Scoring, PmarsAddsToWhatTheTallyHeld) {
  write_file("results.tmp", crlf_lines({"a scores 1.5", "b scores 0"}));
  Tally tally{10, 3};
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.score, 11.5F);
  EXPECT_EQ(tally.battles, 4);
}

struct FailingResults {
  const char* what;
  std::string bytes;
  int code;
};

class PmarsFailures : public InScratchFolder, public ::testing::WithParamInterface<FailingResults> {};

TEST_P(PmarsFailures, EndWithTheirCode) {
  if (!GetParam().bytes.empty()) write_file("results.tmp", GetParam().bytes);
  Tally tally;
  EXPECT_EQ(failure_code([&] { bench::score_pmars_results(tally); }), GetParam().code) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Scoring, PmarsFailures,
    ::testing::Values(FailingResults{"missing results.tmp", "", 53},
                      FailingResults{"odd number of kept lines", crlf_lines({"a scores 1", "b scores 2", "c scores 3"}), 62}));

TEST_F(Scoring, PmarsWithNoBattleFailsWhenNormalised) {
  write_file("results.tmp", crlf_lines({"pmars: error in warrior", "Results: 0 0 0"}));
  Tally tally;
  // The filter empties the file; an empty file is at its end at once.
  bench::score_pmars_results(tally);
  EXPECT_EQ(tally.battles, 0);
  EXPECT_EQ(failure_code([&] { bench::normalise_score(tally, 200); }), 11);
}

// ---- Exhaust form -----------------------------------------------------------------------

TEST_F(Scoring, ExhaustTwoBattlesAtTwoHundredRounds) {
  write_file("results.tmp", crlf_lines({"150 12", "38 150", "90 30", "80 90"}));
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.score, 762);
  EXPECT_EQ(tally.battles, 2);
  const bench::Num score = bench::normalise_score(tally, 200);
  EXPECT_EQ(score, 190.5F);
  EXPECT_EQ(bench::format_report_line(score, "x.red"), report("190.50", "x.red") + std::string(38, '*'));
}

TEST_F(Scoring, ExhaustFieldsEndAtCommasAndLineEnds) {
  // Two battles on one line, a comma between them; leading blanks of a field are skipped.
  write_file("results.tmp", "  3 1,7 0,2 2\r\n9 9\r\n");
  Tally tally;
  bench::score_exhaust_results(tally);
  EXPECT_EQ(tally.battles, 2);
  EXPECT_EQ(tally.score, 3 * 3 + 1 + 3 * 2 + 2);
}

class ExhaustFailures : public InScratchFolder, public ::testing::WithParamInterface<FailingResults> {};

TEST_P(ExhaustFailures, EndWithTheirCode) {
  if (!GetParam().bytes.empty()) write_file("results.tmp", GetParam().bytes);
  Tally tally;
  EXPECT_EQ(failure_code([&] { bench::score_exhaust_results(tally); }), GetParam().code) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Scoring, ExhaustFailures,
                         ::testing::Values(FailingResults{"missing results.tmp", "", 53},
                                           FailingResults{"odd number of fields", crlf_lines({"1 2", "3 4", "5 6"}), 62},
                                           FailingResults{"first field without a blank", crlf_lines({"150", "12 0"}), 5}));

// ---- Normalising ------------------------------------------------------------------------

struct Normalised {
  bench::Num score;
  bench::Num battles;
  bench::Num rounds;
  bench::Num expected;
};

class Normalise : public ::testing::TestWithParam<Normalised> {};

TEST_P(Normalise, ScalesToOneHundredRoundsAndCutsToHundredths) {
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const Normalised& c = GetParam();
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
  for (const Normalised& c : {Normalised{0, 0, 200, 0}, Normalised{5, 0, 200, 0}, Normalised{5, 1, 0, 0}}) {
    support::reset_failure_state();
    support::on_failure(support::Handler::General);
    int code = 0;
    try {
      bench::normalise_score(Tally{c.score, c.battles}, c.rounds);
    } catch (const support::Failure& failure) {
      code = failure.code;
    }
    EXPECT_EQ(code, 11) << c.score << " / " << c.battles << " at " << c.rounds;
  }
  support::reset_failure_state();
}

// ---- Report line ------------------------------------------------------------------------

struct ReportLine {
  bench::Num score;
  const char* warrior;
  std::string expected;
};

class Format : public ::testing::TestWithParam<ReportLine> {};

TEST_P(Format, ScoreNameFieldAndStars) {
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const ReportLine& c = GetParam();
  EXPECT_EQ(bench::format_report_line(c.score, c.warrior), c.expected);
}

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

TEST(FormatWidth, ThreeHundredGivesSixtyStarsInALineOf82) {
  support::reset_failure_state();
  support::on_failure(support::Handler::General);
  const std::string line = bench::format_report_line(300, "imp.red");
  EXPECT_EQ(line.size(), 82U);
  EXPECT_EQ(line.substr(0, 22), "300.00  imp.red       ");
  EXPECT_EQ(line.substr(22), std::string(60, '*'));
}

}  // namespace
