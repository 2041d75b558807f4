/*
 * Checks how the margin of a warrior's score is worked out, stored and printed. A simulator's
 * outcome becomes a battle's wins, losses and ties, the battles are gathered per warrior with
 * their points, and the margin is computed from those. A battle whose counts are unknown is
 * carried along as a number, because its points belong to the score while its missing counts make
 * the margin unknown. The same data is also written to a details file and read back, joined from
 * several shards, and turned into a table row, and each route must keep the margin. Expected
 * margins come from a separate hand formula, so an error in the program's own arithmetic is not
 * repeated here.
 */
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"
#include "support/files.h"

namespace {

using bench::Battle;
using bench::BattleRounds;
using bench::Num;
using bench::Outcome;
using bench::Tally;
using bench::WarriorRounds;
using test::failure_of;
using test::write_file;

// Random and Fixed: each round's placement drawn afresh.
BattleRounds drawn(Num wins, Num losses, Num ties) { return BattleRounds{wins, losses, ties, 0}; }
// Permutate, dealing from the given number of placements.
BattleRounds dealt(Num wins, Num losses, Num ties, Num placements) { return BattleRounds{wins, losses, ties, placements}; }

// The margin by hand: 1.96 standard errors of (100 / battles) times the sum of the battles'
// means, from a battle's n, its sum of points and its sum of squared points.
double sample_variance(double n, double points, double squares) { return (n * squares - points * points) / (n * (n - 1)); }

// A win is worth 3 points, a tie 1 and a loss 0, so a battle's squares sum to 9 for each win plus
// 1 for each tie. That is all the formula needs: the counts alone give the variance, and no single
// round has to be kept.
TEST(ScoreMargin, FromTheBattlesWinsLossesAndTies) {
  // 100 wins, 100 losses in 200 rounds: points 300, squares 9 x 100 = 900,
  // s^2 = (200 x 900 - 300^2) / (200 x 199) = 90000 / 39800 = 2.2613, Var(mean) = s^2 / 200.
  const double even_variance = sample_variance(200, 300, 900) / 200;
  const double even = 1.96 * 100 * std::sqrt(even_variance);  // 20.841
  // 50 wins, 30 losses, 20 ties: points 150 + 20 = 170, squares 450 + 20 = 470,
  // s^2 = (100 x 470 - 170^2) / (100 x 99) = 18100 / 9900 = 1.8283, margin 196 x 0.13521.
  const double mixed = 1.96 * 100 * std::sqrt(sample_variance(100, 170, 470) / 100);  // 26.502
  // Core 800, distance 20: 2 x (800 - 40 + 1) = 1522 placements. 200 of them dealt:
  // Var(mean) = s^2 / 200 x (1522 - 200) / 1522.
  const double partial = 1.96 * 100 * std::sqrt(even_variance * (1522.0 - 200) / 1522);  // 19.423
  // One whole deal and 100 rounds of the next (811 wins, 811 losses in 1622 rounds): only those
  // 100 are a sample, Var(mean) = s^2 x 100 x (1522 - 100) / (1622^2 x 1522).
  const double beyond =
      1.96 * 100 *
      std::sqrt(sample_variance(1622, 3 * 811, 9 * 811) * 100 * (1522.0 - 100) / (1622.0 * 1622 * 1522));  // 1.7526

  // A margin of 0 and an unknown one are different answers. It is 0 when the rounds do not vary,
  // or when every placement was dealt a whole number of times, such as 3044 rounds over 1522
  // placements, so that nothing is left to chance. It is unknown when there is no battle, or when
  // a battle has fewer than two rounds to estimate a variance from. The two unlike battles give 98
  // x sqrt(0.011307 + 0.018283) = 16.858.
  const struct {
    const char* name;
    std::vector<BattleRounds> battles;
    std::optional<double> margin;
  } cases[] = {
      {"all wins", {drawn(200, 0, 0)}, 0},
      {"all ties", {drawn(0, 0, 200)}, 0},
      {"all losses", {drawn(0, 200, 0)}, 0},
      {"half wins, half losses", {drawn(100, 100, 0)}, even},
      {"wins, losses and ties", {drawn(50, 30, 20)}, mixed},
      // Two battles: (100 / 2)^2 x (even_variance + 0), so half the margin of one.
      {"the same with a battle all won", {drawn(100, 100, 0), drawn(200, 0, 0)}, even / 2},
      {"two battles of either kind",
       {drawn(100, 100, 0), drawn(50, 30, 20)},
       1.96 * 50 * std::sqrt(even_variance + sample_variance(100, 170, 470) / 100)},
      {"every placement dealt once", {dealt(700, 600, 222, 1522)}, 0},
      {"every placement dealt twice", {dealt(1400, 1200, 444, 1522)}, 0},
      {"part of the placements dealt", {dealt(100, 100, 0, 1522)}, partial},
      {"a whole deal and part of the next", {dealt(811, 811, 0, 1522)}, beyond},
      {"one round drawn at random", {drawn(1, 0, 0)}, std::nullopt},
      {"one round dealt of many", {dealt(1, 0, 0, 142)}, std::nullopt},
      {"a battle of no rounds", {drawn(0, 0, 0)}, std::nullopt},
      {"no battle", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Num> margin = bench::score_margin(WarriorRounds{c.battles});
    // Presence is compared first, so an unknown margin cannot pass for a zero one, and neither
    // optional is read below while empty.
    ASSERT_EQ(margin.has_value(), c.margin.has_value()) << c.name;
    if (!c.margin) continue;
    // The tolerance grows with the margin: about 0.0022 at 20.841, and 0.0001 where 0 is expected.
    EXPECT_NEAR(*margin, *c.margin, 1e-4 * (1 + *c.margin)) << c.name;
  }
}

// The counted battle alone has a margin of 20.841, as in the table above. One battle without
// counts is enough to withdraw it, since its share of the variance cannot be estimated.
TEST(ScoreMargin, UnknownWhileABattleHasPointsButNoCounts) {
  WarriorRounds rounds{{drawn(100, 100, 0)}};
  rounds.without_counts = 1;
  EXPECT_FALSE(bench::score_margin(rounds));
}

// Adding floating-point numbers in another order can change the last bit of the sum. The joined
// shards hold the battles in a different order from the whole run, and the margins are still
// compared exactly, so score_margin must not depend on the order.
TEST(ScoreMargin, SharesJoinedGiveTheMarginOfOneRunToTheLastBit) {
  WarriorRounds whole;
  WarriorRounds first;
  WarriorRounds second;
  for (int b = 0; b < 40; ++b) {
    // Each battle has 200 rounds in a different mix. For b = 33 there are 99 % 97 = 2 wins, 33 %
    // 13 = 7 ties and 200 - 2 - 7 = 191 losses. Wins stay below 97 and ties below 13, so the
    // losses never go negative.
    const BattleRounds battle = drawn(static_cast<Num>(3 * b % 97), static_cast<Num>(200 - 3 * b % 97 - b % 13),
                                      static_cast<Num>(b % 13));
    whole.battles.push_back(battle);
    // The shards hold the battles in another order: every third in the first, backwards.
    WarriorRounds& shard = b % 3 == 0 ? first : second;
    shard.battles.insert(shard.battles.begin(), battle);
    shard.points += 3 * battle.wins + battle.ties;
    whole.points += 3 * battle.wins + battle.ties;
  }
  // add_rounds changes its first argument, so the second shard is copied and the first is added to
  // the copy.
  WarriorRounds joined = second;
  bench::add_rounds(joined, first);
  EXPECT_EQ(joined.battles.size(), whole.battles.size());
  EXPECT_EQ(joined.points, whole.points);
  // Two unknown margins would compare equal, so the whole run's margin must be known before the
  // next comparison means anything.
  ASSERT_TRUE(bench::score_margin(whole));
  EXPECT_EQ(bench::score_margin(joined), bench::score_margin(whole));

  // A shard with points but no counts: its points still join the total and its number of uncounted
  // battles carries over, which makes the joined margin unknown although all 40 counted battles
  // are still there.
  WarriorRounds uncounted;
  uncounted.without_counts = 2;
  uncounted.points = 7;
  bench::add_rounds(joined, uncounted);
  EXPECT_EQ(joined.without_counts, 2);
  EXPECT_EQ(joined.points, whole.points + 7);
  EXPECT_FALSE(bench::score_margin(joined));
}

// The count is twice the number of starting positions that keep the distance on both sides; for a
// core of 800 and a distance of 20 that is 2 x 761 = 1522. Zero says that nothing is dealt, and
// score_margin then treats the rounds as independent draws. The simulator's name is matched with
// its case, so "pmars" does not count as PMARS.
TEST(Placements, PermutateUnderPmarsAloneDealsThem) {
  const struct {
    const char* sequence;
    const char* simulator;
    Num core_size;
    Num placements;
  } cases[] = {
      {"Permutate", "PMARS", 800, 1522},    // 2 x (800 - 2 x 20 + 1)
      {"Permutate", "PMARS", 8000, 15602},  // 2 x (8000 - 2 x 100 + 1)
      {"Permutate", "PMARS", 80, 142},      // 2 x (80 - 2 x 5 + 1)
      {"Permutate", "PMARS", 500, 922},     // the 800 row's distance: 2 x (500 - 40 + 1)
      {"Permutate", "PMARS", 10, 0},        // no room for two warriors: no battle to deal
      {"Fixed", "PMARS", 800, 0},
      {"Random", "PMARS", 800, 0},
      {"Permutate", "Exhaust", 800, 0},  // Exhaust is given no -P
      {"Permutate", "pmars", 800, 0},    // a simulator the scripts call as Exhaust
  };
  for (const auto& c : cases) {
    settings::Settings s;
    s.battle_sequence = c.sequence;
    s.simulator = c.simulator;
    s.core_size = c.core_size;
    EXPECT_EQ(bench::placements_dealt(s), c.placements) << c.sequence << " " << c.simulator << " " << c.core_size;
  }
}

// An empty count stands for one the simulator did not report, which is not the same as a reported
// 0. The opponent's points are held at 0.
Outcome outcome(Num points, std::optional<Num> wins, std::optional<Num> losses, std::optional<Num> ties) {
  Outcome o;
  o.points = points;
  o.opponent_points = 0;
  o.wins = wins;
  o.losses = losses;
  o.ties = ties;
  return o;
}

// Exhaust gives no losses, so they are what is left of the 200 rounds: 200 - 150 - 12 = 38. With
// 190 wins and 60 ties nothing can be left, and the counts are refused. The last two cases add up
// to 200 exactly, 140.5 + 52.5 + 7 and 140 - 1 + 61, so the sum alone is no sufficient check: each
// count must also be whole and not negative.
TEST(BattleRounds, FromWhatTheSimulatorSaid) {
  const struct {
    const char* name;
    const char* simulator;
    Outcome said;
    std::optional<BattleRounds> rounds;
  } cases[] = {
      {"PMARS's Results line", "PMARS", outcome(437, 140, 53, 7), drawn(140, 53, 7)},
      {"Exhaust: the rounds left are losses", "Exhaust", outcome(462, 150, std::nullopt, 12), drawn(150, 38, 12)},
      {"Exhaust: more wins and ties than rounds", "Exhaust", outcome(630, 190, std::nullopt, 60), std::nullopt},
      {"no Results line", "PMARS", outcome(437, std::nullopt, std::nullopt, std::nullopt), std::nullopt},
      {"a count that is no count", "PMARS", outcome(437, 140.5f, 52.5f, 7), std::nullopt},
      {"a count below zero", "PMARS", outcome(437, 140, -1, 61), std::nullopt},
  };
  for (const auto& c : cases) {
    settings::Settings s;
    s.simulator = c.simulator;
    s.battle_sequence = "Random";
    s.rounds = 200;
    const std::optional<BattleRounds> got = bench::battle_rounds(s, c.said);
    ASSERT_EQ(got.has_value(), c.rounds.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->wins, c.rounds->wins) << c.name;
    EXPECT_EQ(got->losses, c.rounds->losses) << c.name;
    EXPECT_EQ(got->ties, c.rounds->ties) << c.name;
    // The sequence is Random, so no number of placements may be attached to the battle.
    EXPECT_EQ(got->placements, 0) << c.name;
  }
}

// The four battles cover the three kinds: two with counts, one with points alone and one with no
// result. Only the first kind enters the list of battles, the second adds its points and raises
// without_counts, and the third leaves no trace. The 1522 placements depend on the default
// settings, which this test leaves alone apart from the sequence.
TEST(WarriorRounds, TheBattlesTheScoreCountsAndTheirTotals) {
  settings::Settings s;
  s.battle_sequence = "Permutate";
  Tally tally;
  tally.fought = {Battle{"one.red", outcome(437, 140, 53, 7)}, Battle{"broken.red", std::nullopt},
                  Battle{"two.red", outcome(7, std::nullopt, std::nullopt, std::nullopt)},
                  Battle{"three.red", outcome(310, 100, 90, 10)}};
  const WarriorRounds rounds = bench::warrior_rounds(s, tally);
  ASSERT_EQ(rounds.battles.size(), 2u);
  EXPECT_EQ(rounds.battles[0].placements, 1522);
  EXPECT_EQ(rounds.without_counts, 1);
  EXPECT_EQ(rounds.points, 437 + 7 + 310);
  const bench::WarriorSummary summary = bench::summarise(rounds);
  EXPECT_EQ(summary.wins, 240);
  EXPECT_EQ(summary.losses, 143);
  EXPECT_EQ(summary.ties, 17);
  // Only the two battles with counts have known rounds, 200 each, whereas the battle count below
  // includes the one with points alone.
  EXPECT_EQ(summary.rounds, 400);
  EXPECT_EQ(summary.battles, 3);  // the battle without a result does not count, as in the score
}

// The details file a run writes, read back.
using DetailsBack = test::InMenuFolder;

// Closing the files after each warrior puts the rows on disk, so that the next call can append to
// them and the reader finds them complete. The start mode decides whether earlier rows survive.
void write_rows(const settings::Settings& s, const Tally& tally, bench::DetailsStart start) {
  bench::open_details(s, start);
  bench::write_details(s, tally);
  support::file_close_all();
}

// Margins are compared exactly, so no count may lose anything on its way through the text. The
// battles must also keep their order, as they are matched by position. The size check ends this
// function early, because the loop would otherwise index past the shorter list.
void expect_same(const WarriorRounds& read, const WarriorRounds& run, const std::string& warrior) {
  EXPECT_EQ(bench::score_margin(read), bench::score_margin(run)) << warrior;
  EXPECT_EQ(read.points, run.points) << warrior;
  EXPECT_EQ(read.without_counts, run.without_counts) << warrior;
  ASSERT_EQ(read.battles.size(), run.battles.size()) << warrior;
  for (std::size_t b = 0; b < run.battles.size(); ++b) {
    EXPECT_EQ(read.battles[b].wins, run.battles[b].wins) << warrior << " " << b;
    EXPECT_EQ(read.battles[b].losses, run.battles[b].losses) << warrior << " " << b;
    EXPECT_EQ(read.battles[b].ties, run.battles[b].ties) << warrior << " " << b;
    EXPECT_EQ(read.battles[b].placements, run.battles[b].placements) << warrior << " " << b;
  }
}

// The warrior that a row belongs to is taken from last_warrior in the settings, which is why each
// warrior gets its own copy of them. The three differ in what they store: full PMARS counts,
// Exhaust counts whose losses have to be derived, and a warrior without a single counted battle.
TEST_F(DetailsBack, GiveTheMarginsOfTheRunThatWroteThem) {
  settings::Settings pmars;
  pmars.battle_sequence = "Permutate";
  pmars.rounds = 200;
  pmars.last_warrior = "imp.red";
  Tally imp;
  imp.fought = {Battle{"one.red", outcome(437, 140, 53, 7)}, Battle{"broken.red", std::nullopt},
                Battle{"two.red", outcome(310, 100, 90, 10)}};

  settings::Settings exhaust = pmars;
  exhaust.simulator = "Exhaust";
  exhaust.battle_sequence = "Random";
  exhaust.last_warrior = "dwarf.red";
  Tally dwarf;
  // The losses are worked out from the 200 rounds: 38 in the first battle and 200 - 60 - 20 = 120
  // in the second. Read back, the rows must yield those same losses.
  dwarf.fought = {Battle{"one.red", outcome(462, 150, std::nullopt, 12)},
                  Battle{"two.red", outcome(200, 60, std::nullopt, 20)}};

  settings::Settings nothing = pmars;
  nothing.last_warrior = "blank.red";
  Tally blank;
  blank.fought = {Battle{"one.red", std::nullopt}, Battle{"two.red", outcome(7, std::nullopt, std::nullopt, std::nullopt)}};

  // The first call starts the file over and the others add to it; the order of the calls is the
  // order in which the warriors are expected back.
  write_rows(pmars, imp, bench::DetailsStart::Afresh);
  write_rows(exhaust, dwarf, bench::DetailsStart::Append);
  write_rows(nothing, blank, bench::DetailsStart::Append);

  bench::DetailsRead read;
  ASSERT_EQ(failure_of([&] { read = bench::read_details("benchrep.txt.tsv"); }), 0);
  EXPECT_TRUE(read.unreadable_lines.empty());
  ASSERT_EQ(read.warriors.size(), 3u);
  EXPECT_EQ(read.warriors[0].warrior, "imp.red");
  EXPECT_EQ(read.warriors[1].warrior, "dwarf.red");
  EXPECT_EQ(read.warriors[2].warrior, "blank.red");
  expect_same(read.warriors[0].rounds, bench::warrior_rounds(pmars, imp), "imp.red");
  expect_same(read.warriors[1].rounds, bench::warrior_rounds(exhaust, dwarf), "dwarf.red");
  expect_same(read.warriors[2].rounds, bench::warrior_rounds(nothing, blank), "blank.red");
  // Without these two checks, margins lost both in the run and in the file would compare equal as
  // unknown and go unnoticed.
  EXPECT_TRUE(bench::score_margin(read.warriors[0].rounds));
  EXPECT_TRUE(bench::score_margin(read.warriors[1].rounds));
}

TEST_F(DetailsBack, AMissingFileFailsAsAFileNotFound) {
  EXPECT_EQ(failure_of([] { bench::read_details("nothing.tsv"); }), 53);
}

// Eleven columns. When shards are simply put end to end this line turns up again in the middle of
// the text, where it must be skipped and not reported as a bad row.
const std::string header =
    "warrior\topponent\twins\tlosses\tties\tpoints\topponent_points\trounds\tcore_size\tsequence\tsimulator\n";

TEST(ParseDetails, ShardsPutTogetherAndLinesThatAreNoRows) {
  const std::string shard_a = header + "imp.red\tone.red\t100\t100\t0\t300\t300\t200\t800\tRandom\tPMARS\n";
  const std::string shard_b = header +
                              "imp.red\ttwo.red\t200\t0\t0\t600\t0\t200\t800\tRandom\tPMARS\r\n"  // a CR LF file
                              "\n"
                              "imp.red\tthree.red\t1\t2\n"                                       // 3 + 4: too few fields
                              "imp.red\tfour.red\tten\t0\t0\t30\t0\t10\t800\tRandom\tPMARS\n"    // 3 + 5: not a count
                              "imp.red\tfive.red\t10\t\t0\t30\t0\t10\t800\tRandom\tPMARS\n"      // 3 + 6: counts in part
                              "imp.red\tsix.red\t\t\t\t\t\t10\t800\tRandom\tPMARS\n"             // 3 + 7: rounds alone
                              "dwarf.red\tone.red\t10\t0\t0\t30\t0\t12\t800\tRandom\tPMARS\n"    // counts that do not add up
                              "dwarf.red\tone.red\t1.2E+07\t0\t0\t3.6E+07\t0\t1.2E+07\t800\tRandom\tPMARS";  // no line end
  const bench::DetailsRead read = bench::parse_details(shard_a + shard_b);
  EXPECT_EQ(read.unreadable_lines, (std::vector<std::size_t>{6, 7, 8, 9}));
  ASSERT_EQ(read.warriors.size(), 2u);
  const WarriorRounds& imp = read.warriors[0].rounds;
  EXPECT_EQ(read.warriors[0].warrior, "imp.red");
  ASSERT_EQ(imp.battles.size(), 2u);
  EXPECT_EQ(imp.points, 900);
  // Half wins, half losses beside a battle all won: half of one such battle's margin.
  const std::optional<Num> margin = bench::score_margin(imp);
  ASSERT_TRUE(margin);
  // The expected value is 98 x sqrt(2.2613 / 200), about 10.42.
  EXPECT_NEAR(*margin, 1.96 * 50 * std::sqrt(sample_variance(200, 300, 900) / 200), 1e-3);

  const WarriorRounds& dwarf = read.warriors[1].rounds;
  EXPECT_EQ(read.warriors[1].warrior, "dwarf.red");
  // A row with 10 counted rounds out of 12 is readable, so it is not listed as a bad line; its
  // battle is kept as one without counts. That alone makes the warrior's margin unknown, even
  // beside the large battle that is complete.
  EXPECT_EQ(dwarf.without_counts, 1);
  ASSERT_EQ(dwarf.battles.size(), 1u);
  // The file may hold a count in exponent form: 1.2E+07 must come back as the whole number
  // 12000000. This row is also the last line and has no line end, yet it is read.
  EXPECT_EQ(dwarf.battles[0].wins, 12000000);
  EXPECT_FALSE(bench::score_margin(dwarf));
}

// ---- The table for programs -------------------------------------------------------------

TEST(ReportScoreField, TheReportsScoreWithoutItsPadding) {
  // Leading zeros go, but one digit stays before the point: 000.50 becomes 0.50, not .50. The
  // score is taken from the front of the line, as a warrior's name can contain blanks and the bar
  // can be missing.
  const struct {
    const char* line;
    const char* score;
  } cases[] = {
      {"082.00  imp.red       ****************", "82.00"},
      {"163.25  stone.red     ********************************", "163.25"},
      {"000.50  dies.red      ", "0.50"},
      {"000.00  dies.red      ", "0.00"},
      {"300.00  a very long n *****", "300.00"},
      {"100.00  x.red", "100.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench::report_score_field(c.line), c.score) << c.line;
}

// The score is passed in as text and printed unchanged, so 225.00 stands in every row whatever the
// rounds would give. An unknown margin leaves its field empty, with both tabs kept so that the
// later columns do not shift, while a known margin of zero prints as 0.00.
TEST(MarginTableRow, ScoreMarginAndTotalsTabSeparated) {
  // Half wins, half losses over 200 rounds beside a battle all won: margin 1.96 * 50 * sqrt(s2 / 200).
  WarriorRounds mixed{{drawn(100, 100, 0), drawn(200, 0, 0)}};
  const double margin = 1.96 * 50 * std::sqrt(sample_variance(200, 300, 900) / 200);
  char expected_margin[32];
  std::snprintf(expected_margin, sizeof expected_margin, "%.2f", margin);
  // The second value is without_counts. The row therefore shows 1 + 1 = 2 battles but only the 20
  // rounds of the counted one.
  WarriorRounds unknown{{drawn(10, 5, 5)}, 1};
  const struct {
    const char* name;
    WarriorRounds rounds;
    std::string row;
  } cases[] = {
      {"mixed", mixed, std::string("imp.red\t225.00\t") + expected_margin + "\t300\t100\t0\t2\t400\n"},
      {"all_won", WarriorRounds{{drawn(200, 0, 0)}}, "imp.red\t225.00\t0.00\t200\t0\t0\t1\t200\n"},
      {"exact_permutate", WarriorRounds{{dealt(700, 500, 322, 1522)}}, "imp.red\t225.00\t0.00\t700\t500\t322\t1\t1522\n"},
      // A battle without counts counts among the battles, not among the rounds, and the
      // margin is not known.
      {"without_counts", unknown, "imp.red\t225.00\t\t10\t5\t5\t2\t20\n"},
      {"no_battle", WarriorRounds{}, "imp.red\t225.00\t\t0\t0\t0\t0\t0\n"},
      {"one_round", WarriorRounds{{drawn(1, 0, 0)}}, "imp.red\t225.00\t\t1\t0\t0\t1\t1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench::margin_table_row("imp.red", "225.00", c.rounds), c.row) << c.name;
  EXPECT_EQ(bench::margin_table_header, "warrior\tscore\tmargin\twins\tlosses\tties\tbattles\trounds\n");
}

// A tab or a line end inside a name would split the row into extra fields or lines, so each
// becomes one blank.
TEST(NameField, UtfEightWithControlCharactersAsBlanks) {
  EXPECT_EQ(bench::name_field("imp.red"), "imp.red");
  EXPECT_EQ(bench::name_field("a\tb\nc.red"), "a b c.red");
  // The literals are split because a hexadecimal escape takes in every hex digit that follows; the
  // "be" of "ber" would otherwise become part of it.
  EXPECT_EQ(bench::name_field("\x81" "ber.red"), "\xC3\xBC" "ber.red");  // code page 437's u umlaut
}

}  // namespace
