/*
 * Decides where each warrior is loaded and who moves first, round after round, from one
 * Park-Miller seed. The planner's constructor picks the first seed from the clock, the code
 * checksum or a fixed position, and each next() uses the seed and moves it on, so rounds must be
 * drawn in order by one caller. Warrior 0 is at address 0 throughout; two warriors need one draw a
 * round, more go through MultiPlacer.
 */
#include "placement.h"

#include <chrono>
#include <random>

namespace quorvane::mars {

namespace {

// The first five modes keep their index; the later ones restart at 2 with the high bit set, so
// AIndirect, index 5, becomes 2 | 0x80 = 130.
int modeCode(Mode m) {
  const int index = static_cast<int>(m);
  return index <= 4 ? index : ((index - 3) | 0x80);  // pMARS flags the A-field modes
}

std::int32_t clockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::random_device device;
  const std::uint64_t mixed = nanos ^ (static_cast<std::uint64_t>(device()) << 17);
  // Park-Miller seeds live in [1, 2^31 - 2].
  return static_cast<std::int32_t>(mixed % 2147483646ULL) + 1;
}

// pMARS's placement for more than two warriors: random draws with retries, then a
// fallback that spreads them out.
class MultiPlacer {
 public:
  MultiPlacer(const Settings& settings, std::size_t count, std::int32_t& seed)
      : size_(settings.coreSize), separation_(settings.minDistance), count_(count), seed_(seed) {}

  std::vector<std::uint32_t> place() {
    std::vector<std::uint32_t> pos(count_, 0);
    if (!tryRandom(pos)) spread(pos);
    return pos;
  }

 private:
  // Draws each position from separation_ to size_ - separation_, 100 to 7900 for a core of 8000,
  // which keeps clear of warrior 0 on both sides. After 20 retries the next collision goes back to
  // redraw the warrior that was hit and those after it. Once that has happened four times, one
  // more collision gives up.
  bool tryRandom(std::vector<std::uint32_t>& pos) {
    std::size_t i = 1;
    int retries1 = 20;
    int retries2 = 4;
    const std::uint32_t room = size_ - 2 * separation_ + 1;
    while (i < count_) {
      seed_ = nextSeed(seed_);
      pos[i] = static_cast<std::uint32_t>(seed_) % room + separation_;
      std::size_t j = 1;
      for (; j < i; ++j) {
        // Widened to signed 64 bits, as an unsigned difference would wrap when the new position is
        // the lower one.
        const std::int64_t diff = static_cast<std::int64_t>(pos[i]) - pos[j];
        if ((diff < 0 ? -diff : diff) < separation_) break;
      }
      if (j == i) {
        ++i;
        continue;
      }
      if (retries2 == 0) return false;
      if (retries1 == 0) {
        i = j;
        --retries2;
        retries1 = 20;
      } else {
        --retries1;
      }
    }
    return true;
  }

  // Draws offsets within the space left over once every warrior has its separation, and sorts them
  // by insertion. Needs a core of at least count_ * separation_ cells, or `room` would wrap.
  void spread(std::vector<std::uint32_t>& pos) {
    const std::uint32_t room = size_ - separation_ * static_cast<std::uint32_t>(count_) + 1;
    for (std::size_t i = 1; i < count_; ++i) {
      seed_ = nextSeed(seed_);
      const std::uint32_t value = static_cast<std::uint32_t>(seed_) % room;
      std::size_t j = i - 1;
      for (; j > 0; --j) {
        if (value > pos[j]) break;
        pos[j + 1] = pos[j];
      }
      pos[j + 1] = value;
    }
    std::uint32_t offset = separation_;
    // Adding one more separation to each sorted offset keeps neighbours apart even when the draws
    // are equal: 50 and 50 become 150 and 250 with a separation of 100.
    for (std::size_t i = 1; i < count_; ++i, offset += separation_) pos[i] += offset;
    // Shuffled, since the sorted positions would otherwise rise with the warrior's number.
    for (std::size_t i = 1; i < count_; ++i) {
      seed_ = nextSeed(seed_);
      const std::size_t j = static_cast<std::uint32_t>(seed_) % (count_ - i) + i;
      std::swap(pos[i], pos[j]);
    }
  }

  std::uint32_t size_;
  std::uint32_t separation_;
  std::size_t count_;
  std::int32_t& seed_;
};

}  // namespace

// Schrage's method: the product is split so that no step overflows 32 bits. Seed 127773 gives 0 -
// 2836, and adding the modulus makes it 2147480811. A seed of 0 stays 0.
std::int32_t nextSeed(std::int32_t seed) {
  std::int32_t t = 16807 * (seed % 127773) - 2836 * (seed / 127773);
  if (t < 0) t += 2147483647;
  return t;
}

std::int32_t checksum(std::span<const Warrior> warriors) {
  std::uint32_t sum = 0;
  std::uint32_t shuffle = 0;
  // The counter runs on across instructions and warriors, so the order of the code and of the
  // warriors counts as well. The sums wrap as unsigned values.
  for (const Warrior& w : warriors) {
    for (const Instruction& ins : w.code) {
      const auto opcode = static_cast<std::uint32_t>(static_cast<int>(ins.op) * 8 + static_cast<int>(ins.mod));
      sum += opcode ^ shuffle++;
      sum += static_cast<std::uint32_t>(modeCode(ins.aMode)) ^ shuffle++;
      sum += static_cast<std::uint32_t>(modeCode(ins.bMode)) ^ shuffle++;
      sum += ins.a ^ shuffle++;
      sum += ins.b ^ shuffle++;
    }
  }
  return static_cast<std::int32_t>(sum);
}

// Keeps a reference to the settings, which must outlive the planner.
RoundPlanner::RoundPlanner(const Settings& settings, std::span<const Warrior> warriors, const BattleOptions& options)
    : settings_(settings), count_(warriors.size()), positions_(settings.coreSize + 1 - 2 * settings.minDistance) {
  switch (options.seeding) {
    // next() adds the distance back: position 4000 with distance 100 gives seed 3900, and 3900 %
    // 7801 + 100 is 4000 again.
    case Seeding::Position: seed_ = static_cast<std::int32_t>(options.fixedPosition - settings.minDistance); break;
    // The checksum may be negative; one step of the generator brings it into the non-negative
    // range.
    case Seeding::Checksum: seed_ = nextSeed(checksum(warriors)); break;
    case Seeding::Clock: seed_ = nextSeed(clockSeed()); break;
  }
  permutate_ = options.permutate && count_ == 2;
  if (permutate_ && options.seeding == Seeding::Position) seed_ *= 2;  // a table index, not a position
}

RoundSetup RoundPlanner::next() {
  const std::uint32_t separation = settings_.minDistance;
  RoundSetup setup;
  setup.positions.assign(count_, 0);
  setup.starter = starter_;
  starter_ = static_cast<std::uint32_t>((starter_ + 1) % count_);
  if (count_ > 2) {
    // The placer advances seed_ through its reference, so this path returns before the step at the
    // end.
    setup.positions = MultiPlacer(settings_, count_, seed_).place();
    return setup;
  }
  if (count_ < 2) return setup;
  if (permutate_) {
    // Every (position, first mover) pair once, drawn without replacement.
    if (table_.empty()) {
      table_.resize(2 * static_cast<std::size_t>(positions_));
      for (std::size_t i = 0; i < table_.size(); ++i) table_[i] = static_cast<std::uint32_t>(i);
    }
    const std::size_t pick = static_cast<std::uint32_t>(seed_) % table_.size();
    // An entry holds twice the offset plus the first mover. With distance 100, entry 7801 means
    // position 100 + 3900 = 4000 and warrior 1 first.
    setup.positions[1] = separation + table_[pick] / 2;
    setup.starter = table_[pick] % 2;
    // The last entry fills the gap, so no pair comes twice until the table is empty; the next call
    // then fills it anew.
    table_[pick] = table_.back();
    table_.pop_back();
  } else {
    setup.positions[1] = separation + static_cast<std::uint32_t>(seed_) % positions_;
  }
  seed_ = nextSeed(seed_);
  return setup;
}

}  // namespace quorvane::mars
