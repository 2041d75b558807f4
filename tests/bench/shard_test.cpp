// The slices of the warrior list that shards take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

// Numbered names are all different, so a lost, doubled or misplaced warrior shows when lists are
// compared.
std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back("w" + std::to_string(i) + ".red");
  return list;
}

// Joining the slices in shard order must give back the list, which rules out gaps, overlaps and
// reordering at once.
TEST(ShardSlice, TheSlicesOneAfterAnotherAreTheListAndDifferByOneAtMost) {
  struct Case {
    std::size_t warriors;
    int shards;
  };
  // Covers an empty list, one shard, as many shards as warriors, and fewer warriors than shards,
  // where some slice stays empty. For 100 in 7, two slices hold 15 and five hold 14.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 1}, Case{5, 4}, Case{4, 4}, Case{3, 4}, Case{100, 7}, Case{17, 17}}) {
    SCOPED_TRACE(std::to_string(c.warriors) + " warriors in " + std::to_string(c.shards));
    const std::vector<std::string> list = names(c.warriors);
    std::vector<std::string> joined;
    std::size_t smallest = list.size();
    std::size_t largest = 0;
    // Shards count from 1, up to and including the total.
    for (int k = 1; k <= c.shards; ++k) {
      const std::vector<std::string> slice = bench::shard_slice(list, bench::Shard{k, c.shards});
      joined.insert(joined.end(), slice.begin(), slice.end());
      smallest = std::min(smallest, slice.size());
      largest = std::max(largest, slice.size());
    }
    EXPECT_EQ(joined, list);
    if (!list.empty()) {
      EXPECT_LE(largest - smallest, 1U);
    }
  }
}

// The sizes are 2, 1, 1, 1: the warrior left over goes to the first shard.
TEST(ShardSlice, FiveWarriorsInFourShards) {
  const std::vector<std::string> list = names(5);
  EXPECT_EQ(bench::shard_slice(list, bench::Shard{1, 4}), (std::vector<std::string>{"w0.red", "w1.red"}));
  EXPECT_EQ(bench::shard_slice(list, bench::Shard{2, 4}), (std::vector<std::string>{"w2.red"}));
  EXPECT_EQ(bench::shard_slice(list, bench::Shard{4, 4}), (std::vector<std::string>{"w4.red"}));
}

}  // namespace
