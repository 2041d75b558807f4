// One round of Core War as pMARS 0.9.2 plays it, steppable one instruction at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mars.h"

namespace quorvane::mars {

// P-space outlives a round: it is what a warrior remembers of the previous ones.
struct PspaceState {
  std::vector<std::vector<std::uint32_t>> banks;  // shared between warriors with one PIN
  std::vector<std::size_t> bankOf;                 // per warrior
  std::vector<std::uint32_t> lastResult;           // cell 0, per warrior

  PspaceState(const Settings& settings, std::span<const Warrior> warriors);
};

// A core cell as the engine keeps it: opcode, modifier and both modes folded into one
// number, which is at once what MOV.I copies, what CMP.I compares and what the
// dispatch table is indexed by.
struct Cell {
  std::uint16_t insn = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

class Engine {
 public:
  Engine(const Settings& settings, std::size_t warriors);

  // Clears the core, loads the warriors and starts their first processes.
  void load(std::span<const Warrior> warriors, std::span<const std::uint32_t> positions, std::size_t starter,
            PspaceState* pspace);
  // Executes one instruction of the warrior whose turn it is. False once the round is over.
  bool step();
  // Plays the round to its end; the survivors are then those with processes left.
  void run();

  bool over() const { return over_; }
  bool alive(std::size_t w) const { return queues_[w].count > 0; }
  std::size_t survivors() const { return left_; }
  // Deaths in order, as warrior indices.
  const std::vector<std::size_t>& deaths() const { return deaths_; }
  Instruction cell(std::uint32_t address) const;
  std::vector<std::uint32_t> queue(std::size_t w) const;
  std::size_t toMove() const { return current_; }
  std::uint64_t cyclesLeft() const { return cycle_; }

 private:
  // The ring grows on demand up to the process limit, so a huge limit costs nothing
  // until a warrior really splits that far. Its capacity is a power of two, so that
  // wrapping is a mask; the count changes only when a process dies or splits.
  struct Queue {
    std::vector<std::uint32_t> slots;
    std::size_t head = 0;
    std::size_t tail = 0;
    std::size_t count = 0;
    std::size_t mask = 0;
  };

  // Whose turn it is and the turns left, kept in registers for the length of a round.
  struct Turn {
    std::size_t current = 0;
    std::uint64_t cycle = 0;
  };

  template <bool Single>
  [[gnu::always_inline]] inline bool play(Turn& t);
  void playTwo(Turn& t);
  static void push(Queue& q, std::uint32_t address);
  static void grow(Queue& q);
  Turn kill(Turn t);
  void endRound();

  std::uint32_t size_ = 0;
  std::uint32_t maxProcesses_ = 0;
  std::uint32_t pspaceSize_ = 1;
  std::uint64_t cyclesPerWarrior_ = 0;
  std::vector<Cell> core_;
  std::vector<Queue> queues_;
  std::vector<std::size_t> next_;
  std::vector<std::size_t> deaths_;
  std::size_t current_ = 0;
  std::size_t left_ = 0;
  std::size_t warriors_ = 0;
  std::uint64_t cycle_ = 0;
  bool over_ = true;
  PspaceState* pspace_ = nullptr;
};

}  // namespace quorvane::mars
