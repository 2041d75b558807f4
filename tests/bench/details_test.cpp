/*
 * Checks the tab-separated details file kept beside the report: its name, its header, the rows
 * written for a tally and the environment variable that asks for it. The file tests build settings
 * and battles by hand, let open_details or a plain file_open provide the open file, call
 * write_details and compare the whole file byte for byte. Files are closed before they are read
 * back, so that everything written has reached them.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"
#include "support/files.h"

namespace {

using bench::Battle;
using bench::Outcome;
using bench::Tally;
using test::failure_of;
using test::read_file;
using test::write_file;
using test::InMenuFolder;

using Details = InMenuFolder;

// Eleven columns; each expected row below needs ten tabs, blank fields included.
const std::string header =
    "warrior\topponent\twins\tlosses\tties\tpoints\topponent_points\trounds\tcore_size\tsequence\tsimulator\n";

// Fills in all five numbers. Tests that need a missing count build their Outcome field by field
// instead.
Outcome pmars_outcome(bench::Num points, bench::Num other, bench::Num wins, bench::Num losses, bench::Num ties) {
  Outcome o;
  o.points = points;
  o.opponent_points = other;
  o.wins = wins;
  o.losses = losses;
  o.ties = ties;
  return o;
}

TEST_F(Details, NamedAfterTheReportAndBegunWithTheHeaderAfreshOrWhenAppendingToNothing) {
  settings::Settings s;
  s.report_file = "my.rep";
  EXPECT_EQ(bench::details_file_name(s), "my.rep.tsv");

  // Rows of an earlier run have to vanish when the file is begun afresh.
  write_file("my.rep.tsv", "old rows\n");
  bench::open_details(s, bench::DetailsStart::Afresh);
  support::file_close_all();
  EXPECT_EQ(read_file("my.rep.tsv"), header);

  // The file already holds its header, so appending must not add a second one.
  bench::open_details(s, bench::DetailsStart::Append);
  support::file_close_all();
  EXPECT_EQ(read_file("my.rep.tsv"), header);

  std::filesystem::remove("my.rep.tsv");
  bench::open_details(s, bench::DetailsStart::Append);
  support::file_close_all();
  EXPECT_EQ(read_file("my.rep.tsv"), header);

  // An existing file of no bytes counts as nothing to append to, just like the missing file above,
  // and gets the header too.
  write_file("my.rep.tsv", "");
  bench::open_details(s, bench::DetailsStart::Append);
  support::file_close_all();
  EXPECT_EQ(read_file("my.rep.tsv"), header);
}

TEST_F(Details, ARowPerBattleWithTheSimulatorsCountsAndTheSettings) {
  settings::Settings s;
  s.last_warrior = "imp.red";
  s.rounds = 200;
  // Wins, losses and ties stay unset, so their columns and the rounds come out blank while the
  // points 7 and 3 are still written.
  Outcome no_counts;
  no_counts.points = 7;
  no_counts.opponent_points = 3;
  Tally tally;
  // The battle without an outcome still gets its row: six blank fields, then the settings. In the
  // first one the rounds are 140 + 53 + 7 = 200.
  tally.fought = {Battle{"one.red", pmars_outcome(437, 109, 140, 53, 7)}, Battle{"broken.red", std::nullopt},
                  Battle{"two.red", no_counts}};
  write_file("benchrep.txt.tsv", header);
  // write_details does not open the file itself; it writes to file number 5, which must be open by
  // then.
  support::file_open(5, "benchrep.txt.tsv", support::FileMode::Append);
  bench::write_details(s, tally);
  support::file_close_all();
  EXPECT_EQ(read_file("benchrep.txt.tsv"), header +
                                               "imp.red\tone.red\t140\t53\t7\t437\t109\t200\t800\tFixed\tPMARS\n"
                                               "imp.red\tbroken.red\t\t\t\t\t\t\t800\tFixed\tPMARS\n"
                                               "imp.red\ttwo.red\t\t\t\t7\t3\t\t800\tFixed\tPMARS\n");
}

TEST_F(Details, ExhaustLossesAreTheRoundsLeftAndPermutatedRoundsTheirSum) {
  settings::Settings s;
  s.last_warrior = "imp.red";
  s.simulator = "Exhaust";
  s.battle_sequence = "Random";
  s.core_size = 8000;
  s.rounds = 250;
  Outcome exhaust;
  exhaust.points = 462;
  exhaust.opponent_points = 264;
  // Losses are left unset on purpose: the row must show 250 - 150 - 12 = 88.
  exhaust.wins = 150;
  exhaust.ties = 12;
  Tally tally;
  tally.fought = {Battle{"one.red", exhaust}};
  bench::open_details(s, bench::DetailsStart::Afresh);
  bench::write_details(s, tally);
  support::file_close_all();

  s.simulator = "PMARS";
  s.battle_sequence = "Permutate";
  // Under Permutate the rounds column ignores the 250 of the settings and shows 350 + 50 + 150 =
  // 550.
  tally.fought = {Battle{"one.red", pmars_outcome(1200, 300, 350, 50, 150)}};
  // Append keeps the Exhaust row, so the one comparison at the end covers both rows and their
  // order.
  support::file_open(5, "benchrep.txt.tsv", support::FileMode::Append);
  bench::write_details(s, tally);
  support::file_close_all();
  EXPECT_EQ(read_file("benchrep.txt.tsv"), header +
                                               "imp.red\tone.red\t150\t88\t12\t462\t264\t250\t8000\tRandom\tExhaust\n"
                                               "imp.red\tone.red\t350\t50\t150\t1200\t300\t550\t8000\tPermutate\tPMARS\n");
}

TEST_F(Details, NamesAreUtf8AndATabOrLineEndInThemIsABlank) {
  settings::Settings s;
  s.last_warrior = "caf\x82\tone.red";  // code page 437: an e with an acute accent
  Tally tally;
  // The carriage return and the line feed each become one blank; left in, they would break the row
  // in two.
  tally.fought = {Battle{"a\rb\nc.red", std::nullopt}};
  bench::open_details(s, bench::DetailsStart::Afresh);
  bench::write_details(s, tally);
  support::file_close_all();
  EXPECT_EQ(read_file("benchrep.txt.tsv"), header + "caf\xc3\xa9 one.red\ta b c.red\t\t\t\t\t\t\t800\tFixed\tPMARS\n");
}

TEST(DetailsWanted, AskedForByTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    bool wanted;
  };
  // An empty value and "0" count as no, just like an unset variable.
  for (const Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
    // setenv needs a real string, so the null case has to unset the variable instead. The last
    // argument, 1, lets each value replace the one before it.
    if (c.value == nullptr) {
      ::unsetenv("QUORVANE_DETAILS");
    } else {
      ::setenv("QUORVANE_DETAILS", c.value, 1);
    }
    EXPECT_EQ(bench::details_wanted(), c.wanted) << (c.value == nullptr ? "unset" : c.value);
  }
  ::unsetenv("QUORVANE_DETAILS");
}

}  // namespace
