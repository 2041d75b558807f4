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
// dispatch table is indexed by. Cores of up to 65536 cells keep their fields in 16 bits,
// so that a cell is eight bytes and its address one scaled index; larger cores need the
// wide cells.
struct Cell {
  std::uint16_t insn = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t spare = 0;
};
struct WideCell {
  std::uint16_t insn = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

// Which cells a core is made of: the narrow ones whenever the core size allows, or the
// wide ones always (which tests use to hold the two against each other).
enum class CellWidth { Fitted, Wide };

class Engine {
 public:
  Engine(const Settings& settings, std::size_t warriors, CellWidth width = CellWidth::Fitted);

  // Clears the core, loads the warriors and starts their first processes.
  void load(std::span<const Warrior> warriors, std::span<const std::uint32_t> positions, std::size_t starter,
            PspaceState* pspace);
  // Executes one instruction of the warrior whose turn it is. False once the round is over.
  bool step();
  // Plays the round to its end; the survivors are then those with processes left.
  void run();

  bool over() const { return over_; }
  bool alive(std::size_t w) const { return queues_[w].tail != queues_[w].head; }
  std::size_t survivors() const { return left_; }
  // Deaths in order, as warrior indices.
  const std::vector<std::size_t>& deaths() const { return deaths_; }
  Instruction cell(std::uint32_t address) const;
  std::vector<std::uint32_t> queue(std::size_t w) const;
  std::size_t toMove() const { return current_; }
  std::uint64_t cyclesLeft() const { return cycle_; }

 private:
  // The rings grow on demand up to the process limit, so a huge limit costs nothing
  // until a warrior really splits that far. A ring's size is a power of two, so that
  // wrapping is a mask, and it holds two queues side by side, one in its even slots and
  // one in its odd ones: the two warriors of a two-warrior round share one ring (one base
  // and one mask for both while the round runs), any other warrior has one to itself and
  // uses the even slots. Head and tail only ever count up, two at a time; their
  // difference is twice the number of processes.
  struct Queue {
    std::size_t ring = 0;
    std::size_t head = 0;
    std::size_t tail = 0;
  };

  // Whose turn it is and the turns left.
  struct Turn {
    std::size_t current = 0;
    std::uint64_t cycle = 0;
  };

  // Play at most the given number of steps; false once the round is over. Each width of
  // cell has its own copy of the threaded blocks.
  bool advance(std::uint64_t steps);
  bool advanceNarrow(std::uint64_t steps);
  bool advanceWide(std::uint64_t steps);
  void push(std::size_t w, std::uint32_t address);
  void grow(std::size_t ring);
  Turn kill(Turn t);
  void endRound();

  std::uint32_t size_ = 0;
  std::uint32_t maxProcesses_ = 0;
  std::uint32_t pspaceSize_ = 1;
  std::uint64_t cyclesPerWarrior_ = 0;
  std::vector<Cell> core_;      // narrow cells, or empty
  std::vector<WideCell> wide_;  // wide cells, or empty
  std::vector<Queue> queues_;
  std::vector<std::vector<std::uint32_t>> rings_;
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
