// One round of Core War as pMARS 0.9.2 plays it, steppable one instruction at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mars.h"

// The cells' small functions are inlined by force: left to the inliner's heuristics, each of
// a loop's thousand blocks asks about them again, at a cost that grows with the loop (a
// minute of the narrow loop's compile time). Sanitizer builds leave them to the inliner,
// since their instrumented loops compile in half the time so.
#if defined(__SANITIZE_ADDRESS__)
#define QV_INLINE inline
#else
#define QV_INLINE [[gnu::always_inline]] inline
#endif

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
// dispatch table is indexed by, beside the two fields. Cores of up to 65536 cells keep
// their fields in 16 bits and a whole cell in one 64-bit word, read and written whole:
// a processor forwards a stored word to the next read of the same word at once, where a
// read that spans two narrower writes still in flight waits for both to land. Larger
// cores need the wide cells. Both kinds are worked on as values: read a cell, change its
// fields, write it back.
class Cell {
 public:
  // B field in the low bits, the A field above it, the instruction on top: the fields
  // that change most take the fewest instructions to replace.
  QV_INLINE static constexpr Cell make(std::uint32_t insn, std::uint32_t a, std::uint32_t b) {
    return Cell{std::uint64_t{insn} << 48 | std::uint64_t{a} << 16 | b};
  }
  QV_INLINE constexpr std::uint32_t insn() const { return static_cast<std::uint32_t>(bits_ >> 48); }
  QV_INLINE constexpr std::uint32_t a() const { return (bits_ >> 16) & 0xffff; }
  QV_INLINE constexpr std::uint32_t b() const { return bits_ & 0xffff; }
  QV_INLINE constexpr void setA(std::uint32_t a) { bits_ = (bits_ & ~(std::uint64_t{0xffff} << 16)) | std::uint64_t{a} << 16; }
  QV_INLINE constexpr void setB(std::uint32_t b) { bits_ = (bits_ & ~std::uint64_t{0xffff}) | b; }
  QV_INLINE constexpr std::uint64_t bits() const { return bits_; }
  // Whether the fields are a and b, in one comparison.
  QV_INLINE constexpr bool holds(std::uint32_t a, std::uint32_t b) const {
    return static_cast<std::uint32_t>(bits_) == (a << 16 | b);
  }
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
  Cell() = default;  // left unset, so that a core's untouched pages stay unmapped
  constexpr explicit Cell(std::uint64_t bits) : bits_(bits) {}

 private:
  std::uint64_t bits_;
};
// A wide cell keeps its fields in one word and its instruction in another, each read
// and written whole for the same reason as a narrow cell.
class WideCell {
 public:
  QV_INLINE static constexpr WideCell make(std::uint32_t insn, std::uint32_t a, std::uint32_t b) {
    return of(a | std::uint64_t{b} << 32, insn);
  }
  QV_INLINE static constexpr WideCell of(std::uint64_t fields, std::uint64_t insn) {
    WideCell c;
    c.fields_ = fields;
    c.insn_ = insn;
    return c;
  }
  QV_INLINE constexpr std::uint32_t insn() const { return static_cast<std::uint32_t>(insn_); }
  QV_INLINE constexpr std::uint32_t a() const { return static_cast<std::uint32_t>(fields_); }
  QV_INLINE constexpr std::uint32_t b() const { return static_cast<std::uint32_t>(fields_ >> 32); }
  QV_INLINE constexpr void setA(std::uint32_t a) { fields_ = (fields_ & ~std::uint64_t{0xffffffff}) | a; }
  QV_INLINE constexpr void setB(std::uint32_t b) { fields_ = (fields_ & 0xffffffff) | std::uint64_t{b} << 32; }
  QV_INLINE constexpr std::uint64_t fields() const { return fields_; }
  QV_INLINE constexpr std::uint64_t instruction() const { return insn_; }
  QV_INLINE constexpr bool holds(std::uint32_t a, std::uint32_t b) const { return fields_ == (a | std::uint64_t{b} << 32); }
  friend constexpr bool operator==(const WideCell&, const WideCell&) = default;

 private:
  std::uint64_t fields_ = 0;
  std::uint64_t insn_ = 0;
};

// Which cells a core is made of: the narrow ones whenever the round allows (two
// warriors, the core size and the process limit), or the wide ones always (which tests
// use to hold the two against each other).
enum class CellWidth { Fitted, Wide };

class Engine {
 public:
  Engine(const Settings& settings, std::size_t warriors, CellWidth width = CellWidth::Fitted);
  // Engines for the threads that play one battle's rounds side by side: count of them, or
  // as many as there is memory for, at least one (else std::bad_alloc). Their narrow cores
  // lie in one block, page-aligned apart so that no two threads write to one cache line,
  // and go back in one piece once the last engine is gone: each piece given back unmaps
  // its pages on every core the process ran on. Wide cells are cleared as they are made,
  // which each thread had better do for its own: for them this makes one engine only.
  static std::vector<Engine> team(const Settings& settings, std::size_t warriors, std::size_t count);
  // Maps the pages of a narrow core and its ring, as the first rounds would, so that a
  // thread can do it while it waits for them.
  void warm();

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
  // A ring's size is a power of two, so that wrapping is a mask, and it holds two queues
  // side by side, one in its even slots and one in its odd ones: the two warriors of a
  // two-warrior round share one ring (one base and one mask for both while the round
  // runs), any other warrior has one to itself and uses the even slots. Head and tail
  // only ever count up, two at a time; their difference is twice the number of
  // processes. With wide cells the rings grow on demand up to the process limit, so a
  // huge limit costs nothing until a warrior really splits that far; the narrow core's
  // one ring holds its limit from the start.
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
  static void rewindBoth(Engine* engine);  // both queues of the narrow ring
  Turn kill(Turn t);
  void endRound();

  std::uint32_t size_ = 0;
  std::uint32_t maxProcesses_ = 0;
  std::uint32_t pspaceSize_ = 1;
  std::uint64_t cyclesPerWarrior_ = 0;
  // A narrow core and its one ring in one block, the ring's size a constant, so that the
  // two-warrior loop leaves its registers to the queues (measured: about a tenth faster
  // than rings of their own). The queues run forward through the ring without wrapping,
  // so a slot is its counter with no mask: once a head nears the end, both queues are
  // moved back to the start, which the slack of half the largest queue makes rare. Narrow
  // cells serve two warriors on cores of up to 65536 cells with up to 16384 processes
  // each; any other round runs on wide cells. Only the pages a round touches are ever
  // mapped.
  static constexpr std::size_t kNarrowCells = 65536 + 2;
  static constexpr std::size_t kNarrowProcesses = 16384;
  static constexpr std::size_t kNarrowSlots = 3 * kNarrowProcesses;
  struct NarrowArena {
    Cell cells[kNarrowCells];
    std::uint32_t ring[kNarrowSlots];
    Cell copied[2];  // per warrior, what a MOV.I wrote onto its next process
  };

  // A team's arenas, each on pages of its own.
  struct alignas(4096) TeamArena {
    NarrowArena arena;
  };
  // An engine's own arena goes with it; a team member's stays in its team's block, which
  // goes with the last member.
  struct ArenaRelease {
    std::shared_ptr<TeamArena[]> block;
    void operator()(NarrowArena* arena) const {
      if (!block) delete arena;
    }
  };
  Engine(const Settings& settings, std::size_t warriors, CellWidth width, const std::shared_ptr<TeamArena[]>& block,
         std::size_t member);
  static bool fitsNarrow(const Settings& settings, std::size_t warriors, CellWidth width);

  std::unique_ptr<NarrowArena, ArenaRelease> narrow_;  // the narrow core, or none
  std::vector<WideCell> wide_;  // wide cells, or empty
  std::vector<Queue> queues_;
  std::vector<std::vector<std::uint32_t>> rings_;  // with wide cells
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
