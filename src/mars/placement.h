// Where the warriors go and who moves first, round by round, drawn exactly as pMARS 0.9.2
// draws them so that the same options give the same battles.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mars.h"

namespace quorvane::mars {

// The Park-Miller minimal standard generator (16807 x mod 2^31 - 1).
std::int32_t nextSeed(std::int32_t seed);

// pMARS's checksum of the loaded code, the seed of a fixed (-f) series.
std::int32_t checksum(std::span<const Warrior> warriors);

struct RoundSetup {
  std::vector<std::uint32_t> positions;
  std::uint32_t starter = 0;
};

// Draws the rounds one after another, as the battle needs them.
class RoundPlanner {
 public:
  RoundPlanner(const Settings& settings, std::span<const Warrior> warriors, const BattleOptions& options);
  RoundSetup next();

 private:
  const Settings& settings_;
  std::size_t count_ = 0;
  std::uint32_t positions_ = 0;
  bool permutate_ = false;
  std::int32_t seed_ = 0;
  std::uint32_t starter_ = 0;
  std::vector<std::uint32_t> table_;
};

}  // namespace quorvane::mars
