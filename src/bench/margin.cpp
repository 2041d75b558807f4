// How sure a score is.
//
// The score is the mean of the battles' points per round, scaled to 100 rounds:
//   score = (100 / B) * sum over battles b of m_b,   m_b = (3 W_b + T_b) / n_b,
// so, the battles being independent, Var(score) = (100 / B)^2 * sum of Var(m_b), and the
// margin is 1.96 standard errors, the half width of a 95% interval.
//
// Within a battle the rounds are a sample of the battle's placements (the opponent's position
// and who moves first): the mean of their points estimates the warrior's mean over all of them.
// The per-round points y are 3, 0 or 1; their sample variance, with the n - 1 denominator,
//   s^2 = (n * (9 W + T) - (3 W + T)^2) / (n * (n - 1)),
// is the unbiased estimate of the variance of the placements' points, whichever way the sample
// is drawn. (The n denominator would make every margin a factor sqrt((n - 1) / n) too narrow.)
// One round tells nothing of the spread, so a battle of one round drawn at random leaves the
// margin unknown.
//
// Random and Fixed draw each round's position afresh from the seed, with replacement:
// Var(m) = s^2 / n. Fixed takes its seed from the warriors' code, so the same pair of warriors
// gives the same score every run; its rounds are still the same kind of sample, and a change
// to the warrior that leaves its strength as it was draws other placements and moves the score
// as much as a new Random run would. So Fixed has the margin Random has.
//
// Permutate deals the N placements without repeating one until all N are dealt, then deals
// them again. After k whole deals and r rounds of the next (n = k N + r), the whole deals are
// exact and only the r rounds are a sample, one drawn without replacement:
//   Var(m) = (r / n)^2 * (s^2 / r) * (N - r) / N = s^2 * r * (N - r) / (n^2 * N).
// For n < N this is s^2 / n times (N - n) / N, the finite population correction for the
// sample variance; written with the placements' own variance (denominator N) it is the usual
// (N - n) / (N - 1). Every placement played once (the rounds the menu's hint gives), or a
// whole number of times, makes the score exact: margin 0.
//
// Who moves first alternates from round to round, so every battle's rounds are split evenly
// between the two first movers. The counts do not say which rounds had which, so the margin
// takes the spread between the two halves as noise as well: where moving first decides
// rounds it comes out, on average, a little wider than the score's true spread, not narrower.
//
// Rounds are independent only while neither warrior uses P-space; a warrior that reads the
// results of earlier rounds makes them depend on each other, which the margin does not see.
#include "bench/bench.h"

#include <algorithm>
#include <cmath>

#include "support/text.h"

namespace bench {
namespace {

using support::Ext;
using support::store;

// Standard errors either side for 95% of a normal distribution.
constexpr Ext z_95 = 1.96L;

bool is_count(Num value) { return value >= 0 && std::floor(value) == value; }

// The variance of a battle's mean points per round; nothing where one round is all there is
// to go by.
std::optional<Ext> mean_variance(const BattleRounds& battle) {
  const Ext wins = battle.wins;
  const Ext ties = battle.ties;
  const Ext n = wins + Ext{battle.losses} + ties;
  const Ext placements = battle.placements;
  Ext sampled = n;
  if (placements > 0) {
    sampled = std::fmod(n, placements);
    if (sampled == 0) return Ext{0};
  }
  if (n < 2) return std::nullopt;
  // Whole numbers far below 2^64: the sums of squares are exact, and never below 0.
  const Ext points = 3 * wins + ties;
  const Ext spread = n * (9 * wins + ties) - points * points;
  const Ext variance = spread / (n * (n - 1));
  if (placements == 0) return variance / n;
  return variance * sampled * (placements - sampled) / (n * n * placements);
}

}  // namespace

Num placements_dealt(const settings::Settings& s) {
  if (!support::compare_text(s.battle_sequence, "Permutate") || !settings::simulator_is_pmars(s)) return 0;
  const settings::SimLimits limits = settings::derive_limits(s);
  // As the menu's hint counts them: every position of the second warrior at least the
  // distance from the first, each with either warrior moving first.
  const Ext placements = 2 * (Ext{s.core_size} - 2 * Ext{limits.min_distance} + 1);
  // A core too small to hold both warriors gives no battle to deal.
  if (placements < 2 || std::floor(placements) != placements) return 0;
  return store(placements);
}

std::optional<BattleRounds> battle_rounds(const settings::Settings& s, const Outcome& outcome) {
  if (!outcome.wins || !outcome.ties) return std::nullopt;
  BattleRounds battle;
  battle.wins = *outcome.wins;
  battle.ties = *outcome.ties;
  if (outcome.losses) {
    battle.losses = *outcome.losses;
  } else {
    const Ext lost = Ext{s.rounds} - Ext{battle.wins} - Ext{battle.ties};
    if (lost < 0) return std::nullopt;
    battle.losses = store(lost);
  }
  if (!is_count(battle.wins) || !is_count(battle.losses) || !is_count(battle.ties)) return std::nullopt;
  battle.placements = placements_dealt(s);
  return battle;
}

WarriorRounds warrior_rounds(const settings::Settings& s, const Tally& tally) {
  WarriorRounds rounds;
  for (const Battle& battle : tally.fought) {
    if (!battle.outcome) continue;
    rounds.points = store(Ext{rounds.points} + Ext{battle.outcome->points});
    if (const std::optional<BattleRounds> counted = battle_rounds(s, *battle.outcome)) {
      rounds.battles.push_back(*counted);
    } else {
      rounds.without_counts = store(Ext{rounds.without_counts} + 1);
    }
  }
  return rounds;
}

void add_rounds(WarriorRounds& into, const WarriorRounds& more) {
  into.battles.insert(into.battles.end(), more.battles.begin(), more.battles.end());
  into.without_counts = store(Ext{into.without_counts} + Ext{more.without_counts});
  into.points = store(Ext{into.points} + Ext{more.points});
}

std::optional<Num> score_margin(const WarriorRounds& rounds) {
  if (rounds.battles.empty() || rounds.without_counts > 0) return std::nullopt;
  std::vector<Ext> variances;
  variances.reserve(rounds.battles.size());
  for (const BattleRounds& battle : rounds.battles) {
    const std::optional<Ext> variance = mean_variance(battle);
    if (!variance) return std::nullopt;
    variances.push_back(*variance);
  }
  // Summed smallest first: the same battles in any order, as shards put together bring them,
  // give the same margin to the last bit.
  std::sort(variances.begin(), variances.end());
  Ext total = 0;
  for (const Ext variance : variances) total += variance;
  const Ext battles = static_cast<Ext>(rounds.battles.size());
  return store(z_95 * (100 / battles) * std::sqrt(total));
}

WarriorSummary summarise(const WarriorRounds& rounds) {
  WarriorSummary summary;
  for (const BattleRounds& battle : rounds.battles) {
    summary.wins = store(Ext{summary.wins} + Ext{battle.wins});
    summary.losses = store(Ext{summary.losses} + Ext{battle.losses});
    summary.ties = store(Ext{summary.ties} + Ext{battle.ties});
    summary.rounds = store(Ext{summary.rounds} + Ext{battle.wins} + Ext{battle.losses} + Ext{battle.ties});
  }
  summary.battles = store(static_cast<Ext>(rounds.battles.size()) + Ext{rounds.without_counts});
  return summary;
}

}  // namespace bench
