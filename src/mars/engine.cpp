#include "engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace quorvane::mars {

namespace {

inline std::uint32_t addMod(std::uint32_t x, std::uint32_t y, std::uint32_t m) {
  const std::uint32_t s = x + y;
  return s >= m ? s - m : s;
}

inline std::uint32_t subMod(std::uint32_t x, std::uint32_t y, std::uint32_t m) { return x >= y ? x - y : x + m - y; }
inline std::uint32_t decMod(std::uint32_t x, std::uint32_t m) { return x == 0 ? m - 1 : x - 1; }
inline std::uint32_t incMod(std::uint32_t x, std::uint32_t m) { return x + 1 == m ? 0 : x + 1; }

constexpr std::size_t kInsnCount = static_cast<std::size_t>(kOpcodeCount) * kModifierCount * kModeCount * kModeCount;

constexpr std::uint16_t encode(Opcode op, Modifier mod, Mode aMode, Mode bMode) {
  const auto opMod = static_cast<unsigned>(op) * kModifierCount + static_cast<unsigned>(mod);
  return static_cast<std::uint16_t>((opMod * kModeCount + static_cast<unsigned>(aMode)) * kModeCount +
                                    static_cast<unsigned>(bMode));
}

constexpr Opcode opcodeOf(std::size_t insn) { return static_cast<Opcode>(insn / (kModeCount * kModeCount) / kModifierCount); }
constexpr Modifier modifierOf(std::size_t insn) {
  return static_cast<Modifier>(insn / (kModeCount * kModeCount) % kModifierCount);
}
constexpr Mode aModeOf(std::size_t insn) { return static_cast<Mode>(insn / kModeCount % kModeCount); }
constexpr Mode bModeOf(std::size_t insn) { return static_cast<Mode>(insn % kModeCount); }

Cell toCell(const Instruction& i) { return Cell{encode(i.op, i.mod, i.aMode, i.bMode), i.a, i.b}; }

// What an instruction leaves to the process queue: the address to continue at (or none,
// when the process dies) and, for SPL, the new process.
struct Next {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};
constexpr std::uint32_t kNone = 0xffffffffu;  // never an address: cores are smaller

struct PspaceAccess {
  PspaceState* state = nullptr;
  std::uint32_t size = 1;

  std::uint32_t read(std::size_t warrior, std::uint32_t index) const {
    const std::uint32_t i = index % size;
    if (i == 0) return state->lastResult[warrior];
    return state->banks[state->bankOf[warrior]][i];
  }
  void write(std::size_t warrior, std::uint32_t index, std::uint32_t value) const {
    const std::uint32_t i = index % size;
    if (i == 0) state->lastResult[warrior] = value;
    else state->banks[state->bankOf[warrior]][i] = value;
  }
};

// One operand: its address and the two fields it designates, with the pointer cell
// decremented before or incremented after use. An immediate operand leaves the defaults
// (the executing instruction, as fetched).
template <Mode M>
[[gnu::always_inline]] inline void operand(Cell* core, std::uint32_t m, std::uint32_t pc, std::uint32_t field,
                                           std::uint32_t& addr, std::uint32_t& a, std::uint32_t& b) {
  if constexpr (M == Mode::Immediate) {
    return;
  } else {
    const std::uint32_t p = addMod(pc, field, m);
    std::uint32_t target = p;
    if constexpr (M != Mode::Direct) {
      Cell& pointer = core[p];
      if constexpr (M == Mode::BIndirect) target = addMod(p, pointer.b, m);
      if constexpr (M == Mode::AIndirect) target = addMod(p, pointer.a, m);
      if constexpr (M == Mode::BPredec) {
        pointer.b = decMod(pointer.b, m);
        target = addMod(p, pointer.b, m);
      }
      if constexpr (M == Mode::APredec) {
        pointer.a = decMod(pointer.a, m);
        target = addMod(p, pointer.a, m);
      }
      // The designated cell is read before the pointer moves on.
      if constexpr (M == Mode::BPostinc) {
        const std::uint32_t offset = pointer.b;
        target = addMod(p, offset, m);
        a = core[target].a;
        b = core[target].b;
        addr = target;
        pointer.b = incMod(offset, m);
        return;
      }
      if constexpr (M == Mode::APostinc) {
        const std::uint32_t offset = pointer.a;
        target = addMod(p, offset, m);
        a = core[target].a;
        b = core[target].b;
        addr = target;
        pointer.a = incMod(offset, m);
        return;
      }
    }
    addr = target;
    a = core[target].a;
    b = core[target].b;
  }
}

// The registers one instruction works on once both operands are evaluated.
struct Operands {
  std::uint32_t addrA;
  std::uint32_t aA;  // A field of the A operand
  std::uint32_t aB;  // B field of the A operand
  std::uint32_t addrB;
  std::uint32_t bA;  // A field of the B operand
  std::uint32_t bB;  // B field of the B operand
};

// ADD, SUB and MUL: the modifier picks which register pairs combine and where they land.
template <Modifier Mod, typename F>
[[gnu::always_inline]] inline void arithmetic(Cell& target, const Operands& o, F f) {
  if constexpr (Mod == Modifier::A) target.a = f(o.bA, o.aA);
  if constexpr (Mod == Modifier::B) target.b = f(o.bB, o.aB);
  if constexpr (Mod == Modifier::AB) target.b = f(o.bB, o.aA);
  if constexpr (Mod == Modifier::BA) target.a = f(o.bA, o.aB);
  if constexpr (Mod == Modifier::F || Mod == Modifier::I) {
    target.a = f(o.bA, o.aA);
    target.b = f(o.bB, o.aB);
  }
  if constexpr (Mod == Modifier::X) {
    target.b = f(o.bB, o.aA);
    target.a = f(o.bA, o.aB);
  }
}

// DIV and MOD: a zero divisor kills the process; with two divisions the one that can be
// done is done even when the other kills. True when the process survives.
template <Modifier Mod, typename F>
[[gnu::always_inline]] inline bool division(Cell& target, const Operands& o, F f) {
  if constexpr (Mod == Modifier::A) {
    if (o.aA == 0) return false;
    target.a = f(o.bA, o.aA);
  }
  if constexpr (Mod == Modifier::B) {
    if (o.aB == 0) return false;
    target.b = f(o.bB, o.aB);
  }
  if constexpr (Mod == Modifier::AB) {
    if (o.aA == 0) return false;
    target.b = f(o.bB, o.aA);
  }
  if constexpr (Mod == Modifier::BA) {
    if (o.aB == 0) return false;
    target.a = f(o.bA, o.aB);
  }
  if constexpr (Mod == Modifier::F || Mod == Modifier::I) {
    if (o.aA != 0) target.a = f(o.bA, o.aA);
    if (o.aB != 0) target.b = f(o.bB, o.aB);
    return o.aA != 0 && o.aB != 0;
  }
  if constexpr (Mod == Modifier::X) {
    if (o.aB != 0) target.a = f(o.bA, o.aB);
    if (o.aA != 0) target.b = f(o.bB, o.aA);
    return o.aA != 0 && o.aB != 0;
  }
  return true;
}

// CMP/SEQ: whether the two operands are equal as the modifier sees them.
template <Modifier Mod>
[[gnu::always_inline]] inline bool same(const Cell* core, const Operands& o) {
  if constexpr (Mod == Modifier::A) return o.bA == o.aA;
  if constexpr (Mod == Modifier::B) return o.bB == o.aB;
  if constexpr (Mod == Modifier::AB) return o.bB == o.aA;
  if constexpr (Mod == Modifier::BA) return o.bA == o.aB;
  if constexpr (Mod == Modifier::F) return o.bA == o.aA && o.bB == o.aB;
  if constexpr (Mod == Modifier::X) return o.bB == o.aA && o.bA == o.aB;
  if constexpr (Mod == Modifier::I)
    return core[o.addrA].insn == core[o.addrB].insn && o.bA == o.aA && o.bB == o.aB;
}

// JMZ/JMN/DJN look at the B operand's A field, B field or both.
enum class Looks { A, B, Both };
constexpr Looks looks(Modifier mod) {
  if (mod == Modifier::A || mod == Modifier::BA) return Looks::A;
  if (mod == Modifier::B || mod == Modifier::AB) return Looks::B;
  return Looks::Both;
}

template <Opcode Op, Modifier Mod>
[[gnu::always_inline]] inline Next perform(Cell* core, std::uint32_t pc, std::uint32_t m, const Operands& o,
                                           std::size_t warrior, const PspaceAccess& pspace) {
  Cell& target = core[o.addrB];
  const std::uint32_t next = incMod(pc, m);
  auto skip = [&] { return Next{incMod(next, m), kNone}; };
  const Next carryOn{next, kNone};
  const Next jump{o.addrA, kNone};
  constexpr Next dies{kNone, kNone};
  if constexpr (Op == Opcode::Mov) {
    if constexpr (Mod == Modifier::A) target.a = o.aA;
    if constexpr (Mod == Modifier::B) target.b = o.aB;
    if constexpr (Mod == Modifier::AB) target.b = o.aA;
    if constexpr (Mod == Modifier::BA) target.a = o.aB;
    if constexpr (Mod == Modifier::F) {
      target.a = o.aA;
      target.b = o.aB;
    }
    if constexpr (Mod == Modifier::X) {
      target.b = o.aA;
      target.a = o.aB;
    }
    if constexpr (Mod == Modifier::I) {
      target.insn = core[o.addrA].insn;
      target.a = o.aA;
      target.b = o.aB;
    }
    return carryOn;
  } else if constexpr (Op == Opcode::Add) {
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return addMod(x, y, m); });
    return carryOn;
  } else if constexpr (Op == Opcode::Sub) {
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return subMod(x, y, m); });
    return carryOn;
  } else if constexpr (Op == Opcode::Mul) {
    // pMARS multiplies in 32 bits before reducing; so do we, for cores past 65536.
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return x * y % m; });
    return carryOn;
  } else if constexpr (Op == Opcode::Div) {
    return division<Mod>(target, o, [](std::uint32_t x, std::uint32_t y) { return x / y; }) ? carryOn : dies;
  } else if constexpr (Op == Opcode::Mod) {
    return division<Mod>(target, o, [](std::uint32_t x, std::uint32_t y) { return x % y; }) ? carryOn : dies;
  } else if constexpr (Op == Opcode::Jmz) {
    if constexpr (looks(Mod) == Looks::A) return o.bA == 0 ? jump : carryOn;
    if constexpr (looks(Mod) == Looks::B) return o.bB == 0 ? jump : carryOn;
    if constexpr (looks(Mod) == Looks::Both) return o.bA == 0 && o.bB == 0 ? jump : carryOn;
  } else if constexpr (Op == Opcode::Jmn) {
    if constexpr (looks(Mod) == Looks::A) return o.bA != 0 ? jump : carryOn;
    if constexpr (looks(Mod) == Looks::B) return o.bB != 0 ? jump : carryOn;
    if constexpr (looks(Mod) == Looks::Both) return o.bA != 0 || o.bB != 0 ? jump : carryOn;
  } else if constexpr (Op == Opcode::Djn) {
    // The decremented cell is written in core; the test uses the register copy.
    if constexpr (looks(Mod) == Looks::A) {
      target.a = decMod(target.a, m);
      return o.bA != 1 ? jump : carryOn;
    }
    if constexpr (looks(Mod) == Looks::B) {
      target.b = decMod(target.b, m);
      return o.bB != 1 ? jump : carryOn;
    }
    if constexpr (looks(Mod) == Looks::Both) {
      target.b = decMod(target.b, m);
      target.a = decMod(target.a, m);
      return o.bA != 1 || o.bB != 1 ? jump : carryOn;
    }
  } else if constexpr (Op == Opcode::Cmp || Op == Opcode::Seq) {
    return same<Mod>(core, o) ? skip() : carryOn;
  } else if constexpr (Op == Opcode::Sne) {
    return same<Mod>(core, o) ? carryOn : skip();
  } else if constexpr (Op == Opcode::Slt) {
    if constexpr (Mod == Modifier::A) return o.aA < o.bA ? skip() : carryOn;
    if constexpr (Mod == Modifier::B) return o.aB < o.bB ? skip() : carryOn;
    if constexpr (Mod == Modifier::AB) return o.aA < o.bB ? skip() : carryOn;
    if constexpr (Mod == Modifier::BA) return o.aB < o.bA ? skip() : carryOn;
    if constexpr (Mod == Modifier::F || Mod == Modifier::I) return o.aA < o.bA && o.aB < o.bB ? skip() : carryOn;
    if constexpr (Mod == Modifier::X) return o.aA < o.bB && o.aB < o.bA ? skip() : carryOn;
  } else if constexpr (Op == Opcode::Jmp) {
    return jump;
  } else if constexpr (Op == Opcode::Spl) {
    // The following instruction is queued first, then the new process.
    return Next{next, o.addrA};
  } else if constexpr (Op == Opcode::Nop) {
    return carryOn;
  } else if constexpr (Op == Opcode::Ldp) {
    if constexpr (Mod == Modifier::A) target.a = pspace.read(warrior, o.aA);
    if constexpr (Mod == Modifier::B || Mod == Modifier::F || Mod == Modifier::X || Mod == Modifier::I)
      target.b = pspace.read(warrior, o.aB);
    if constexpr (Mod == Modifier::AB) target.b = pspace.read(warrior, o.aA);
    if constexpr (Mod == Modifier::BA) target.a = pspace.read(warrior, o.aB);
    return carryOn;
  } else if constexpr (Op == Opcode::Stp) {
    if constexpr (Mod == Modifier::A) pspace.write(warrior, o.bA, o.aA);
    if constexpr (Mod == Modifier::B || Mod == Modifier::F || Mod == Modifier::X || Mod == Modifier::I)
      pspace.write(warrior, o.bB, o.aB);
    if constexpr (Mod == Modifier::AB) pspace.write(warrior, o.bB, o.aA);
    if constexpr (Mod == Modifier::BA) pspace.write(warrior, o.bA, o.aB);
    return carryOn;
  } else {  // DAT
    return dies;
  }
}

// One instruction, specialised for its opcode, modifier and both modes, so that executing
// it is a single indirect call with no further decoding.
template <Opcode Op, Modifier Mod, Mode AMode, Mode BMode>
Next execute(Cell* core, std::uint32_t pc, std::uint32_t m, std::size_t warrior, const PspaceAccess& pspace) {
  const Cell ir = core[pc];
  Operands o{pc, ir.a, ir.b, pc, ir.a, ir.b};
  operand<AMode>(core, m, pc, ir.a, o.addrA, o.aA, o.aB);
  operand<BMode>(core, m, pc, ir.b, o.addrB, o.bA, o.bB);
  return perform<Op, Mod>(core, pc, m, o, warrior, pspace);
}

using Handler = Next (*)(Cell*, std::uint32_t, std::uint32_t, std::size_t, const PspaceAccess&);

// Modifiers that behave alike share one handler, which keeps the code smaller. CMP.I and
// MOV.I see the exact instruction in the cell, so sharing cannot show.
constexpr Modifier sharedModifier(Opcode op, Modifier mod) {
  switch (op) {
    case Opcode::Add: case Opcode::Sub: case Opcode::Mul: case Opcode::Div: case Opcode::Mod: case Opcode::Slt:
      return mod == Modifier::I ? Modifier::F : mod;
    case Opcode::Jmz: case Opcode::Jmn: case Opcode::Djn:
      if (looks(mod) == Looks::A) return Modifier::A;
      return looks(mod) == Looks::B ? Modifier::B : Modifier::F;
    case Opcode::Ldp: case Opcode::Stp:
      return mod == Modifier::F || mod == Modifier::X || mod == Modifier::I ? Modifier::B : mod;
    case Opcode::Jmp: case Opcode::Spl: case Opcode::Nop: case Opcode::Dat:
      return Modifier::F;
    default:
      return mod;
  }
}
constexpr Opcode sharedOpcode(Opcode op) { return op == Opcode::Seq ? Opcode::Cmp : op; }

template <std::size_t Insn>
constexpr Handler handlerFor() {
  return &execute<sharedOpcode(opcodeOf(Insn)), sharedModifier(opcodeOf(Insn), modifierOf(Insn)), aModeOf(Insn),
                  bModeOf(Insn)>;
}

template <std::size_t... Insn>
constexpr std::array<Handler, kInsnCount> makeHandlers(std::index_sequence<Insn...>) {
  return {handlerFor<Insn>()...};
}

constexpr std::array<Handler, kInsnCount> kHandlers = makeHandlers(std::make_index_sequence<kInsnCount>{});

}  // namespace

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

Engine::Engine(const Settings& settings, std::size_t warriors)
    : size_(settings.coreSize),
      maxProcesses_(settings.maxProcesses),
      pspaceSize_(std::max<std::uint32_t>(settings.pspaceSize, 1)),
      cyclesPerWarrior_(settings.maxCycles),
      core_(settings.coreSize),
      queues_(warriors),
      next_(warriors),
      warriors_(warriors) {
  constexpr std::uint32_t kInitialQueue = 1024;
  const std::size_t capacity = std::bit_ceil(std::max<std::uint32_t>(std::min(settings.maxProcesses, kInitialQueue), 1));
  for (auto& q : queues_) {
    q.slots.assign(capacity, 0);
    q.mask = capacity - 1;
  }
}

void Engine::load(std::span<const Warrior> warriors, std::span<const std::uint32_t> positions, std::size_t starter,
                  PspaceState* pspace) {
  pspace_ = pspace;
  std::fill(core_.begin(), core_.end(), toCell(Instruction{}));
  for (std::size_t i = 0; i < warriors_; ++i) next_[i] = (i + 1) % warriors_;
  // The starter loads first; where warriors overlap the later one wins, as in pMARS.
  std::size_t w = starter;
  for (std::size_t k = 0; k < warriors_; ++k, w = next_[w]) {
    const Warrior& warrior = warriors[w];
    const std::uint32_t base = positions[w] % size_;
    for (std::size_t i = 0; i < warrior.code.size(); ++i) core_[(base + i) % size_] = toCell(warrior.code[i]);
    Queue& q = queues_[w];
    q.head = 0;
    q.tail = 0;
    q.count = 0;
    push(q, static_cast<std::uint32_t>((static_cast<std::uint64_t>(base) + warrior.start) % size_));
  }
  current_ = starter;
  left_ = warriors_;
  deaths_.clear();
  cycle_ = cyclesPerWarrior_ * warriors_;
  over_ = cycle_ == 0;
}

Instruction Engine::cell(std::uint32_t address) const {
  const Cell& c = core_[address % size_];
  return Instruction{opcodeOf(c.insn), modifierOf(c.insn), aModeOf(c.insn), bModeOf(c.insn), c.a, c.b};
}

std::vector<std::uint32_t> Engine::queue(std::size_t w) const {
  const Queue& q = queues_[w];
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < q.count; ++i) out.push_back(q.slots[(q.head + i) & q.mask]);
  return out;
}

void Engine::grow(Queue& q) {
  std::vector<std::uint32_t> bigger(q.slots.size() * 2);
  for (std::size_t i = 0; i < q.count; ++i) bigger[i] = q.slots[(q.head + i) & q.mask];
  q.slots = std::move(bigger);
  q.mask = q.slots.size() - 1;
  q.head = 0;
  q.tail = q.count;
}

inline void Engine::push(Queue& q, std::uint32_t address) {
  if (q.count == q.slots.size()) grow(q);
  q.slots[q.tail] = address;
  q.tail = (q.tail + 1) & q.mask;
  ++q.count;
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
    pspace_->lastResult[w] = queues_[w].count > 0 ? static_cast<std::uint32_t>(left_) : 0;
}

/*
 * The model of one step, in pMARS's order:
 *  - the process at the head of the mover's queue is taken; the number in its cell that
 *    folds opcode, modifier and modes together picks the handler made for exactly that
 *    combination (execute<>, above), so nothing is decoded at run time;
 *  - the handler copies the instruction and evaluates the A operand: its pointer cell is
 *    decremented before use ({ <) or incremented after (} >), and the A and B fields of the
 *    cell it designates are copied into registers; then the B operand the same way. An
 *    immediate B operand designates the instruction itself, with the fields it had when it
 *    was fetched;
 *  - the opcode works on those registers and writes through the B pointer, and the handler
 *    answers with the address to queue (none when the process dies: DAT, division by zero)
 *    and, for SPL, the new process, which is queued only while room remains;
 *  - the turn passes to the next living warrior and the cycle count goes down by one.
 * All arithmetic is modulo the core size, with fields kept in [0, core size), so that a
 * compare and a subtraction replace every division.
 */
template <bool Single>
inline bool Engine::play(Turn& t) {
  Cell* const core = core_.data();
  Queue* const queues = queues_.data();
  const std::size_t* const next = next_.data();
  const std::uint32_t m = size_;
  const std::size_t maxProcesses = maxProcesses_;
  const PspaceAccess pspace{pspace_, pspaceSize_};
  do {
    Queue& q = queues[t.current];
    std::uint32_t* const slots = q.slots.data();
    const std::uint32_t pc = slots[q.head];
    q.head = (q.head + 1) & q.mask;
    const Next n = kHandlers[core[pc].insn](core, pc, m, t.current, pspace);
    if (n.first != kNone) {
      slots[q.tail] = n.first;
      q.tail = (q.tail + 1) & q.mask;
      if (n.second != kNone && q.count < maxProcesses) push(q, n.second);
    } else if (--q.count == 0) {
      t = kill(t);
      if (over_) return false;
      if constexpr (Single) return true;
      continue;
    }
    t.current = next[t.current];
    if (--t.cycle == 0) {
      endRound();
      return false;
    }
  } while (!Single);
  return true;
}

// The same step for the common battle of exactly two warriors, both alive. Turns simply
// alternate, so there is no ring of the living to follow, and both queues are copied into
// locals that no handler can reach, so they need not be reloaded through the object after
// every call. Each warrior has its own call site, unrolled, with its index a constant.
void Engine::playTwo(Turn& t) {
  struct Ring {
    std::uint32_t* slots;
    std::size_t head, tail, count, mask;
  };
  Cell* const core = core_.data();
  const std::uint32_t m = size_;
  const std::size_t maxProcesses = maxProcesses_;
  const PspaceAccess pspace{pspace_, pspaceSize_};
  Ring r[2];
  for (std::size_t w = 0; w < 2; ++w) {
    Queue& q = queues_[w];
    r[w] = Ring{q.slots.data(), q.head, q.tail, q.count, q.mask};
  }
  const auto store = [&](std::size_t w) {
    Queue& q = queues_[w];
    q.head = r[w].head;
    q.tail = r[w].tail;
    q.count = r[w].count;
  };
  std::uint64_t cycle = t.cycle;
  // False once the round is over.
  const auto turn = [&]<std::size_t W>() -> bool {
    Ring& q = r[W];
    const std::uint32_t pc = q.slots[q.head];
    q.head = (q.head + 1) & q.mask;
    const Next n = kHandlers[core[pc].insn](core, pc, m, W, pspace);
    if (n.first != kNone) [[likely]] {
      q.slots[q.tail] = n.first;
      q.tail = (q.tail + 1) & q.mask;
      if (n.second != kNone && q.count < maxProcesses) {
        if (q.count <= q.mask) {
          q.slots[q.tail] = n.second;
          q.tail = (q.tail + 1) & q.mask;
          ++q.count;
        } else {  // the ring is full: grow it in the object and take it back
          store(W);
          push(queues_[W], n.second);
          Queue& grown = queues_[W];
          q = Ring{grown.slots.data(), grown.head, grown.tail, grown.count, grown.mask};
        }
      }
    } else if (--q.count == 0) {
      store(0);
      store(1);
      t = kill(Turn{W, cycle});
      return false;
    }
    if (--cycle == 0) {
      store(0);
      store(1);
      t = Turn{1 - W, 0};
      endRound();
      return false;
    }
    return true;
  };
  if (t.current == 1 && !turn.template operator()<1>()) return;
  while (turn.template operator()<0>() && turn.template operator()<1>()) {
  }
}

bool Engine::step() {
  if (over_) return false;
  Turn t{current_, cycle_};
  const bool more = play<true>(t);
  current_ = t.current;
  cycle_ = t.cycle;
  return more;
}

// The whole round in one loop over local state, so that nothing the step needs is
// reloaded from the object between instructions.
void Engine::run() {
  if (over_) return;
  Turn t{current_, cycle_};
  if (warriors_ == 2 && left_ == 2) playTwo(t);
  else play<false>(t);
  current_ = t.current;
  cycle_ = t.cycle;
}

}  // namespace quorvane::mars
