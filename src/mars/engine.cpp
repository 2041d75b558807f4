#include "engine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "engine_blocks.h"

namespace quorvane::mars {

using namespace blocks;

PspaceState::PspaceState(const Settings& settings, std::span<const Warrior> warriors) {
  const std::size_t n = warriors.size();
  bankOf.assign(n, 0);
  // A warrior's bank is its own unless an earlier warrior declared the same PIN.
  for (std::size_t i = 0; i < n; ++i) {
    bool shared = false;
    for (std::size_t j = 0; j < i && warriors[i].pin; ++j) {
      if (warriors[j].pin && *warriors[j].pin == *warriors[i].pin) {
        bankOf[i] = bankOf[j];
        shared = true;
        break;
      }
    }
    if (!shared) {
      bankOf[i] = banks.size();
      banks.emplace_back(settings.pspaceSize, 0);
    }
  }
  // pMARS's "unlikely number" before any round has been played.
  lastResult.assign(n, settings.coreSize - 1);
}


bool Engine::fitsNarrow(const Settings& settings, std::size_t warriors, CellWidth width) {
  // Narrow cells take the common case, two warriors on a core and a process limit they
  // hold; everything else runs on wide cells.
  return width == CellWidth::Fitted && warriors == 2 && settings.coreSize <= kNarrowCells - 2 &&
         settings.maxProcesses <= kNarrowProcesses;
}

Engine::Engine(const Settings& settings, std::size_t warriors, CellWidth width) : Engine(settings, warriors, width, nullptr, 0) {}

Engine::Engine(const Settings& settings, std::size_t warriors, CellWidth width, const std::shared_ptr<TeamArena[]>& block,
               std::size_t member)
    : size_(settings.coreSize),
      maxProcesses_(settings.maxProcesses),
      pspaceSize_(std::max<std::uint32_t>(settings.pspaceSize, 1)),
      cyclesPerWarrior_(settings.maxCycles),
      queues_(warriors),
      next_(warriors),
      warriors_(warriors) {
  if (fitsNarrow(settings, warriors, width)) {
    // Left unset, so that only the pages a round touches are ever mapped.
    if (block) narrow_ = std::unique_ptr<NarrowArena, ArenaRelease>(&block[member].arena, ArenaRelease{block});
    else narrow_.reset(new NarrowArena);
  } else {
    wide_.resize(settings.coreSize + 2);
    constexpr std::uint32_t kInitialQueue = 1024;
    const std::size_t capacity =
        std::bit_ceil(std::max<std::uint32_t>(std::min(settings.maxProcesses, kInitialQueue), 1));
    rings_.assign(warriors == 2 ? 1 : warriors, std::vector<std::uint32_t>(2 * capacity, 0));
  }
  for (std::size_t w = 0; w < warriors; ++w) queues_[w].ring = warriors == 2 ? 0 : w;
}

std::vector<Engine> Engine::team(const Settings& settings, std::size_t warriors, std::size_t count) {
  count = std::max<std::size_t>(count, 1);
  std::vector<Engine> engines;
  engines.reserve(count);
  std::shared_ptr<TeamArena[]> block;
  if (!fitsNarrow(settings, warriors, CellWidth::Fitted)) count = 1;
  if (count > 1) {
    try {
      block.reset(new TeamArena[count]);
    } catch (const std::bad_alloc&) {
      // Room for fewer: each engine tries for an arena of its own.
    }
  }
  try {
    for (std::size_t m = 0; m < count; ++m) engines.push_back(Engine(settings, warriors, CellWidth::Fitted, block, m));
  } catch (const std::bad_alloc&) {
    if (engines.empty()) throw;
  }
  return engines;
}

void Engine::warm() {
  if (!narrow_) return;
  std::fill(narrow_->cells, narrow_->cells + size_ + 2, toCell<Cell>(Instruction{}));
  std::fill(std::begin(narrow_->ring), std::end(narrow_->ring), 0);
}

void Engine::load(std::span<const Warrior> warriors, std::span<const std::uint32_t> positions, std::size_t starter,
                  PspaceState* pspace) {
  pspace_ = pspace;
  if (narrow_) {
    std::fill(narrow_->cells, narrow_->cells + size_, toCell<Cell>(Instruction{}));
    narrow_->cells[size_] = narrow_->cells[size_ + 1] = Cell::make(kWrap, 0, 0);
  } else {
    std::fill(wide_.begin(), wide_.end(), toCell<WideCell>(Instruction{}));
    wide_[size_] = wide_[size_ + 1] = WideCell::make(kWrap, 0, 0);
  }
  for (std::size_t i = 0; i < warriors_; ++i) next_[i] = (i + 1) % warriors_;
  // The starter loads first; where warriors overlap the later one wins, as in pMARS.
  std::size_t w = starter;
  for (std::size_t k = 0; k < warriors_; ++k, w = next_[w]) {
    const Warrior& warrior = warriors[w];
    const std::uint32_t base = positions[w] % size_;
    for (std::size_t i = 0; i < warrior.code.size(); ++i) {
      if (narrow_) narrow_->cells[(base + i) % size_] = toCell<Cell>(warrior.code[i]);
      else wide_[(base + i) % size_] = toCell<WideCell>(warrior.code[i]);
    }
    Queue& q = queues_[w];
    q.head = q.tail = warriors_ == 2 ? w : 0;
    push(w, static_cast<std::uint32_t>((static_cast<std::uint64_t>(base) + warrior.start) % size_));
  }
  current_ = starter;
  left_ = warriors_;
  deaths_.clear();
  cycle_ = cyclesPerWarrior_ * warriors_;
  over_ = cycle_ == 0;
}

Instruction Engine::cell(std::uint32_t address) const {
  const auto decode = [](const auto& c) {
    return Instruction{opcodeOf(c.insn()), modifierOf(c.insn()), aModeOf(c.insn()), bModeOf(c.insn()), c.a(), c.b()};
  };
  return narrow_ ? decode(narrow_->cells[address % size_]) : decode(wide_[address % size_]);
}

std::vector<std::uint32_t> Engine::queue(std::size_t w) const {
  const Queue& q = queues_[w];
  std::vector<std::uint32_t> out;
  for (std::size_t i = q.head; i != q.tail; i += 2) {
    out.push_back((narrow_ ? narrow_->ring[i] : rings_[q.ring][i & (rings_[q.ring].size() - 1)]) % size_);
  }
  return out;
}

// Moves both queues of the narrow ring back to its first slots, each keeping to the slots
// of its parity. A round of two ends when either queue empties, and the heads are at most
// a slot apart, so the slots from the first head to the last tail hold both queues and
// little else, and move as one block.
void Engine::rewindBoth(Engine* engine) {
  Queue* const q = engine->queues_.data();
  const std::size_t from = std::min(q[0].head, q[1].head);
  const std::size_t by = from - from % 2;
  std::uint32_t* const ring = engine->narrow_->ring;
  std::memmove(ring + from - by, ring + from, (std::max(q[0].tail, q[1].tail) - from) * sizeof(std::uint32_t));
  for (std::size_t w = 0; w < 2; ++w) {
    q[w].head -= by;
    q[w].tail -= by;
  }
}

// Doubles a wide core's ring; each queue in it starts again at its first slot.
void Engine::grow(std::size_t ring) {
  const std::vector<std::uint32_t>& old = rings_[ring];
  const std::size_t mask = old.size() - 1;
  std::vector<std::uint32_t> bigger(old.size() * 2);
  for (std::size_t w = 0; w < warriors_; ++w) {
    Queue& q = queues_[w];
    if (q.ring != ring) continue;
    const std::size_t start = q.head & 1;
    std::size_t to = start;
    for (std::size_t i = q.head; i != q.tail; i += 2, to += 2) bigger[to] = old[i & mask];
    q.head = start;
    q.tail = to;
  }
  rings_[ring] = std::move(bigger);
}

void Engine::push(std::size_t w, std::uint32_t address) {
  Queue& q = queues_[w];
  if (narrow_) {
    narrow_->ring[q.tail] = address;
  } else {
    if (q.tail - q.head == rings_[q.ring].size()) grow(q.ring);
    std::vector<std::uint32_t>& ring = rings_[q.ring];
    ring[q.tail & (ring.size() - 1)] = address;
  }
  q.tail += 2;
}

// The warrior to move has lost its last process. Its remaining turns are shared out so
// that the survivors keep the same number of cycles each (pMARS's formula).
Engine::Turn Engine::kill(Turn t) {
  deaths_.push_back(t.current);
  t.cycle = t.cycle - 1 - (t.cycle - 1) / left_;
  --left_;
  if (left_ < 2) {
    endRound();
    return t;
  }
  // The ring of the living leads back to the dead warrior's predecessor.
  std::size_t previous = t.current;
  while (next_[previous] != t.current) previous = next_[previous];
  next_[previous] = next_[t.current];
  t.current = next_[t.current];
  if (--t.cycle == 0) endRound();
  return t;
}

void Engine::endRound() {
  over_ = true;
  if (pspace_ == nullptr) return;
  for (std::size_t w = 0; w < warriors_; ++w)
    pspace_->lastResult[w] = alive(w) ? static_cast<std::uint32_t>(left_) : 0;
}

bool Engine::advance(std::uint64_t steps) {
  if (over_) return false;
  return narrow_ ? advanceNarrow(steps) : advanceWide(steps);
}

bool Engine::step() { return advance(1); }

void Engine::run() { advance(std::numeric_limits<std::uint64_t>::max()); }

}  // namespace quorvane::mars
