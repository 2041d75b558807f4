// Every battle in pMARS 0.9.2's reference tables, played again: the scores lines and the
// Results line must carry the same numbers, and a warrior must fail to assemble exactly
// where pMARS failed. One table is our own test warriors'; the other, on third-party
// warriors, is there only where ../shared lies beside the checkout.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mars.h"

namespace {

const std::string kShared = QUORVANE_SHARED_DIR;
const std::string kOwn = QUORVANE_TEST_WARRIORS;

struct Battle {
  std::string options;
  std::string first;
  std::string second;
  int status = 0;
  std::string points1;
  std::string points2;
  std::string results;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, sep)) out.push_back(field);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// warriors: the folder the table's file names are relative to, with the table in reference/.
std::vector<Battle> readTable(const std::string& warriors) {
  std::ifstream in(warriors + "/reference/pmars-0.9.2.tsv");
  std::vector<Battle> table;
  std::string line;
  while (std::getline(in, line)) {
    auto f = split(line, '\t');
    f.resize(7);
    table.push_back({f[0], f[1], f[2], std::stoi(f[3]), f[4], f[5], f[6]});
  }
  return table;
}

// What the scoring reads: the points of each "scores" line and the Results numbers.
std::string verdict(int status, const std::string& out) {
  if (status != 0) return "failed";
  std::istringstream in(out);
  std::string line;
  std::string points;
  std::string results;
  while (std::getline(in, line)) {
    const auto at = line.find(" scores ");
    if (at != std::string::npos && at > 0) points += line.substr(at + 8) + " ";
    if (line.rfind("Results: ", 0) == 0) results = line.substr(9);
  }
  return points + "| " + results;
}

// pMARS drew a permutation's order from the clock, so a P-space warrior's -P score in the
// table is one draw among many. Such a line can only be checked for being a complete
// permutation: every pair played once, points of three per win and one per tie.
bool clockDependent(const Battle& b) {
  if (b.options.find("-P") == std::string::npos || b.options.find("-F") != std::string::npos) return false;
  quorvane::mars::Settings s;
  s.coreSize = 800;
  s.maxLength = 20;
  s.minDistance = 20;
  for (const auto& file : {b.first, b.second}) {
    try {
      if (quorvane::mars::assembleFile(kShared + "/warriors/" + file, s).usesPspace()) return true;
    } catch (const quorvane::mars::AssemblyError&) {
    }
  }
  return false;
}

std::string permutationCheck(const Battle& b, const std::string& got) {
  std::istringstream in(got);
  long p1 = 0, p2 = 0, w = 0, l = 0, t = 0;
  std::string bar;
  in >> p1 >> p2 >> bar >> w >> l >> t;
  std::istringstream want(b.results);
  long ww = 0, wl = 0, wt = 0;
  want >> ww >> wl >> wt;
  const bool complete = w + l + t == ww + wl + wt && p1 == 3 * w + t && p2 == 3 * l + t;
  return complete ? "" : b.first + " " + b.second + ": not a complete permutation: " + got;
}

std::string replay(const std::string& warriors, const Battle& b, int& status) {
  std::vector<std::string> args = split(b.options, ' ');
  args.push_back(warriors + "/" + b.first);
  args.push_back(warriors + "/" + b.second);
  quorvane::mars::Text out;
  quorvane::mars::Text err;
  status = quorvane::mars::runPmars(args, out, err);
  return verdict(status, out.str());
}

// Plays every battle of the table side by side; returns one problem per line that differs,
// empty for a line that agrees and "clock" for a clock-seeded permutation that is complete
// (only where clock_seeded_permutations allows them).
std::vector<std::string> replayTable(const std::string& warriors, const std::vector<Battle>& table,
                                     bool clock_seeded_permutations) {
  std::vector<std::string> problems(table.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < table.size(); i = next++) {
      const Battle& b = table[i];
      int status = 0;
      const std::string got = replay(warriors, b, status);
      const std::string want = b.status != 0 ? "failed" : b.points1 + " " + b.points2 + " | " + b.results;
      if (clock_seeded_permutations && b.status == 0 && got != want && clockDependent(b)) {
        problems[i] = permutationCheck(b, got);
        if (problems[i].empty()) problems[i] = "clock";
        continue;
      }
      if (got != want || (b.status != 0 && status != b.status))
        problems[i] = b.options + " " + b.first + " " + b.second + ": want " + want + ", got " + got;
    }
  };
  std::vector<std::thread> pool;
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 2);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  return problems;
}

// Our own warriors: every line must agree exactly, P-space switcher included (its table
// has no clock-seeded line).
TEST(Reference, EveryBattleOfTheTestWarriorsAgreesWithPmars) {
  const std::vector<Battle> table = readTable(kOwn);
  ASSERT_EQ(table.size(), 705u);
  std::size_t failed = 0;
  for (const Battle& b : table) failed += b.status != 0;
  // The table holds failures as well as battles; both must come out the same.
  EXPECT_GT(failed, 0u);
  EXPECT_LT(failed, table.size());
  for (const auto& p : replayTable(kOwn, table, false)) {
    if (!p.empty()) ADD_FAILURE() << p;
  }
}

TEST(Reference, EveryBattleOfTheSharedWarriorsAgreesWithPmars) {
  const std::string warriors = kShared + "/warriors";
  if (!std::filesystem::exists(warriors + "/reference/pmars-0.9.2.tsv"))
    GTEST_SKIP() << "no " << kShared << " beside the checkout: the third-party warriors' reference battles are skipped";
  const std::vector<Battle> table = readTable(warriors);
  ASSERT_EQ(table.size(), 1038u);
  std::size_t agree = 0;
  std::size_t clock = 0;
  for (const auto& p : replayTable(warriors, table, true)) {
    if (p.empty()) ++agree;
    else if (p == "clock") ++clock;
    else ADD_FAILURE() << p;
  }
  std::cout << agree << " of " << table.size() << " reference battles agree exactly; " << clock
            << " clock-seeded P-space permutations are complete\n";
}

}  // namespace
