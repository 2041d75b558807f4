// The parts the threaded blocks are built from: the cells' arithmetic, one operand, what
// each opcode does (perform<>), one instruction specialised for its opcode, modifier and
// modes, and the instruction table (QV_INSTRUCTION_SET) from which the preprocessor writes
// a block per instruction. The two loops (engine_narrow.cpp, engine_wide.cpp)
// and the decoding step (engine_any.cpp) each compile on their own, so that the build
// runs them side by side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "engine.h"
#include "engine_listed.h"

namespace quorvane::mars::blocks {

// The subtraction's borrow is the comparison: one instruction fewer than a compare
// beside it. Addresses are full registers wide, so that they index the core as they are.
QV_INLINE std::uint64_t addMod(std::uint64_t x, std::uint64_t y, std::uint64_t m) {
  const std::uint64_t s = x + y;
  std::uint64_t r;
  return __builtin_sub_overflow(s, m, &r) ? s : r;
}

QV_INLINE std::uint32_t subMod(std::uint32_t x, std::uint32_t y, std::uint32_t m) { return x >= y ? x - y : x + m - y; }
QV_INLINE std::uint32_t decMod(std::uint32_t x, std::uint32_t m) { return x == 0 ? m - 1 : x - 1; }
QV_INLINE std::uint32_t incMod(std::uint32_t x, std::uint32_t m) { return x + 1 == m ? 0 : x + 1; }

inline constexpr std::size_t kInsnCount = static_cast<std::size_t>(kOpcodeCount) * kModifierCount * kModeCount * kModeCount;
// The number in the two cells past the end of the core: no instruction, but the way
// back to the start for a process queued there.
inline constexpr std::uint16_t kWrap = kInsnCount;

constexpr std::uint16_t encode(Opcode op, Modifier mod, Mode aMode, Mode bMode) {
  const auto opMod = static_cast<unsigned>(op) * kModifierCount + static_cast<unsigned>(mod);
  return static_cast<std::uint16_t>((opMod * kModeCount + static_cast<unsigned>(aMode)) * kModeCount +
                                    static_cast<unsigned>(bMode));
}

constexpr Opcode opcodeOf(std::size_t insn) { return static_cast<Opcode>(insn / (kModeCount * kModeCount) / kModifierCount); }
constexpr Modifier modifierOf(std::size_t insn) {
  return static_cast<Modifier>(insn / (kModeCount * kModeCount) % kModifierCount);
}
// Opcode and modifier together, as the decoding step tells them apart.
constexpr std::size_t opModOf(std::size_t insn) { return insn / (kModeCount * kModeCount); }
constexpr Mode aModeOf(std::size_t insn) { return static_cast<Mode>(insn / kModeCount % kModeCount); }
constexpr Mode bModeOf(std::size_t insn) { return static_cast<Mode>(insn % kModeCount); }

template <typename C>
C toCell(const Instruction& i) {
  return C::make(encode(i.op, i.mod, i.aMode, i.bMode), i.a, i.b);
}

// Every write of a narrow cell stores the whole word, so that any later read of it, of
// one field or of the word, finds a single write to forward from. The empty asm keeps
// the compiler from narrowing a write to the one field that changed.
QV_INLINE Cell loadCell(const Cell* core, std::uint64_t i) { return core[i]; }
QV_INLINE void storeCell(Cell* core, std::uint64_t i, Cell c) {
  std::uint64_t v = c.bits();
  __asm__("" : "+r"(v));
  core[i] = Cell{v};
}
QV_INLINE WideCell loadCell(const WideCell* core, std::uint64_t i) { return core[i]; }
QV_INLINE void storeCell(WideCell* core, std::uint64_t i, WideCell c) {
  std::uint64_t fields = c.fields();
  std::uint64_t insn = c.instruction();
  __asm__("" : "+r"(fields), "+r"(insn));
  core[i] = WideCell::of(fields, insn);
}

// What an instruction leaves to the process queue: the address to continue at (or none,
// when the process dies) and, for SPL, the new process.
struct Next {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint64_t stored = 0;  // for MOV.I, the cell whose instruction it replaced
};
inline constexpr std::uint32_t kNone = 0xffffffffu;  // never an address: cores are smaller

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

// The field of an operand's pointer cell that its mode reads and moves: A for * { }, B for
// @ < >.
template <Mode M>
inline constexpr bool kOnA = M == Mode::AIndirect || M == Mode::APredec || M == Mode::APostinc;
template <Mode M, typename C>
QV_INLINE std::uint32_t offsetIn(const C& pointer) {
  if constexpr (kOnA<M>) return pointer.a();
  else return pointer.b();
}
template <Mode M, typename C>
QV_INLINE void setOffset(C& pointer, std::uint32_t offset) {
  if constexpr (kOnA<M>) pointer.setA(offset);
  else pointer.setB(offset);
}

// One operand: its address, the cell it designates and that cell's two fields, with the
// pointer cell decremented before or incremented after use. An immediate operand leaves
// the defaults (the executing instruction, as fetched). Modes change fields, never an
// instruction, so the cell read here still holds the instruction that MOV.I copies and
// CMP.I compares once both operands are done.
//
// Where the executing cell is known to be unchanged (self), a pointer at offset 0 that
// only reads is taken from the register copy instead of core: an imp of a spiral points
// through its own cell (MOV.I #step, *0), which the process before it has only just
// written, and reading it back would hold up the address of the next write.
template <Mode M, typename C>
[[gnu::always_inline]] inline void operand(C* core, std::uint64_t m, std::uint64_t pc, std::uint32_t field,
                                           std::uint64_t& addr, C& cell, std::uint32_t& a, std::uint32_t& b,
                                           const C* self = nullptr) {
  if constexpr (M == Mode::Immediate) {
    return;
  } else {
    constexpr bool kPredec = M == Mode::BPredec || M == Mode::APredec;
    constexpr bool kPostinc = M == Mode::BPostinc || M == Mode::APostinc;
    const std::uint64_t p = addMod(pc, field, m);
    std::uint64_t target = p;
    C pointer{};
    std::uint32_t offset = 0;
    if constexpr (M != Mode::Direct) {
      constexpr bool kReadOnly = M == Mode::BIndirect || M == Mode::AIndirect;
      pointer = kReadOnly && self != nullptr && field == 0 ? *self : loadCell(core, p);
      offset = offsetIn<M>(pointer);
      if constexpr (kPredec) {
        offset = decMod(offset, m);
        setOffset<M>(pointer, offset);
        storeCell(core, p, pointer);
      }
      target = addMod(p, offset, m);
    }
    const C designated = loadCell(core, target);
    cell = designated;
    a = designated.a();
    b = designated.b();
    addr = target;
    // The designated cell is read before the pointer moves on.
    if constexpr (kPostinc) {
      setOffset<M>(pointer, incMod(offset, m));
      storeCell(core, p, pointer);
    }
  }
}

// The registers one instruction works on once both operands are evaluated.
template <typename C>
struct Operands {
  std::uint64_t addrA;
  std::uint32_t aA;  // A field of the A operand
  std::uint32_t aB;  // B field of the A operand
  std::uint64_t addrB;
  std::uint32_t bA;  // A field of the B operand
  std::uint32_t bB;  // B field of the B operand
  C cellA;           // the cells they were read from
  C cellB;
};

// ADD, SUB and MUL: the modifier picks which register pairs combine and where they land.
template <Modifier Mod, typename C, typename F>
[[gnu::always_inline]] inline void arithmetic(C& target, const Operands<C>& o, F f) {
  if constexpr (Mod == Modifier::A) target.setA(f(o.bA, o.aA));
  if constexpr (Mod == Modifier::B) target.setB(f(o.bB, o.aB));
  if constexpr (Mod == Modifier::AB) target.setB(f(o.bB, o.aA));
  if constexpr (Mod == Modifier::BA) target.setA(f(o.bA, o.aB));
  if constexpr (Mod == Modifier::F || Mod == Modifier::I) {
    target.setA(f(o.bA, o.aA));
    target.setB(f(o.bB, o.aB));
  }
  if constexpr (Mod == Modifier::X) {
    target.setB(f(o.bB, o.aA));
    target.setA(f(o.bA, o.aB));
  }
}

// DIV and MOD: a zero divisor kills the process; with two divisions the one that can be
// done is done even when the other kills. True when the process survives.
template <Modifier Mod, typename C, typename F>
[[gnu::always_inline]] inline bool division(C& target, const Operands<C>& o, F f) {
  if constexpr (Mod == Modifier::A) {
    if (o.aA == 0) return false;
    target.setA(f(o.bA, o.aA));
  }
  if constexpr (Mod == Modifier::B) {
    if (o.aB == 0) return false;
    target.setB(f(o.bB, o.aB));
  }
  if constexpr (Mod == Modifier::AB) {
    if (o.aA == 0) return false;
    target.setB(f(o.bB, o.aA));
  }
  if constexpr (Mod == Modifier::BA) {
    if (o.aB == 0) return false;
    target.setA(f(o.bA, o.aB));
  }
  if constexpr (Mod == Modifier::F || Mod == Modifier::I) {
    if (o.aA != 0) target.setA(f(o.bA, o.aA));
    if (o.aB != 0) target.setB(f(o.bB, o.aB));
    return o.aA != 0 && o.aB != 0;
  }
  if constexpr (Mod == Modifier::X) {
    if (o.aB != 0) target.setA(f(o.bA, o.aB));
    if (o.aA != 0) target.setB(f(o.bB, o.aA));
    return o.aA != 0 && o.aB != 0;
  }
  return true;
}

// CMP/SEQ: whether the two operands are equal as the modifier sees them.
template <Modifier Mod, typename C>
[[gnu::always_inline]] inline bool same(const Operands<C>& o) {
  if constexpr (Mod == Modifier::A) return o.bA == o.aA;
  if constexpr (Mod == Modifier::B) return o.bB == o.aB;
  if constexpr (Mod == Modifier::AB) return o.bB == o.aA;
  if constexpr (Mod == Modifier::BA) return o.bA == o.aB;
  if constexpr (Mod == Modifier::F) return o.bA == o.aA && o.bB == o.aB;
  if constexpr (Mod == Modifier::X) return o.bB == o.aA && o.bA == o.aB;
  if constexpr (Mod == Modifier::I)
    return o.cellA == o.cellB;
}

// JMZ/JMN/DJN look at the B operand's A field, B field or both.
enum class Looks { A, B, Both };
constexpr Looks looks(Modifier mod) {
  if (mod == Modifier::A || mod == Modifier::BA) return Looks::A;
  if (mod == Modifier::B || mod == Modifier::AB) return Looks::B;
  return Looks::Both;
}

// What each opcode does under each modifier, once both operands are evaluated: its writes
// to core and p-space and what it leaves to the process queue. Every block and the
// decoding step come here; the instruction table below only says which modifiers share a
// branch. With Lazy, the addresses after the instruction are left unreduced (pc + 1,
// pc + 2): the two cells past the end of a narrow core send such a process back to the
// start.
template <Opcode Op, Modifier Mod, bool Lazy = false, typename C>
[[gnu::always_inline]] inline Next perform(C* core, std::uint64_t pc, std::uint64_t m, const Operands<C>& o,
                                           std::size_t warrior, const PspaceAccess& pspace) {
  // The B operand's cell as it is now, for the opcodes that change it.
  C target = loadCell(core, o.addrB);
  const auto written = [&](Next n) {
    storeCell(core, o.addrB, target);
    return n;
  };
  const auto next = static_cast<std::uint32_t>(Lazy ? pc + 1 : incMod(pc, m));
  const auto skipIf = [&](bool c) {
    return Next{c ? static_cast<std::uint32_t>(Lazy ? pc + 2 : incMod(next, m)) : next, kNone};
  };
  const auto jumpIf = [&](bool c) { return Next{c ? static_cast<std::uint32_t>(o.addrA) : next, kNone}; };
  const auto livesIf = [&](bool c) { return Next{c ? next : kNone, kNone}; };
  const Next carryOn{next, kNone};
  const Next jump{static_cast<std::uint32_t>(o.addrA), kNone};
  constexpr Next dies{kNone, kNone};
  if constexpr (Op == Opcode::Mov) {
    if constexpr (Mod == Modifier::A) target.setA(o.aA);
    if constexpr (Mod == Modifier::B) target.setB(o.aB);
    if constexpr (Mod == Modifier::AB) target.setB(o.aA);
    if constexpr (Mod == Modifier::BA) target.setA(o.aB);
    if constexpr (Mod == Modifier::F) {
      target.setA(o.aA);
      target.setB(o.aB);
    }
    if constexpr (Mod == Modifier::X) {
      target.setB(o.aA);
      target.setA(o.aB);
    }
    if constexpr (Mod == Modifier::I) {
      // The whole cell is new: nothing of the old one needs reading.
      storeCell(core, o.addrB, o.cellA);
      return Next{next, kNone, o.addrB};
    }
    return written(carryOn);
  } else if constexpr (Op == Opcode::Add) {
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return addMod(x, y, m); });
    return written(carryOn);
  } else if constexpr (Op == Opcode::Sub) {
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return subMod(x, y, m); });
    return written(carryOn);
  } else if constexpr (Op == Opcode::Mul) {
    // pMARS multiplies in 32 bits before reducing; so do we, for cores past 65536.
    arithmetic<Mod>(target, o, [m](std::uint32_t x, std::uint32_t y) { return x * y % m; });
    return written(carryOn);
  } else if constexpr (Op == Opcode::Div) {
    return written(livesIf(division<Mod>(target, o, [](std::uint32_t x, std::uint32_t y) { return x / y; })));
  } else if constexpr (Op == Opcode::Mod) {
    return written(livesIf(division<Mod>(target, o, [](std::uint32_t x, std::uint32_t y) { return x % y; })));
  } else if constexpr (Op == Opcode::Jmz) {
    if constexpr (looks(Mod) == Looks::A) return jumpIf(o.bA == 0);
    if constexpr (looks(Mod) == Looks::B) return jumpIf(o.bB == 0);
    // Both fields in one comparison of the cell they were read from (here and for JMN and
    // DJN): tested one by one, they were stored side by side on the stack and read back as
    // one word, which the processor cannot forward from the two stores.
    if constexpr (looks(Mod) == Looks::Both) return jumpIf(o.cellB.holds(0, 0));
  } else if constexpr (Op == Opcode::Jmn) {
    if constexpr (looks(Mod) == Looks::A) return jumpIf(o.bA != 0);
    if constexpr (looks(Mod) == Looks::B) return jumpIf(o.bB != 0);
    if constexpr (looks(Mod) == Looks::Both) return jumpIf(!o.cellB.holds(0, 0));
  } else if constexpr (Op == Opcode::Djn) {
    // The decremented cell is written in core; the test uses the register copy.
    if constexpr (looks(Mod) == Looks::A) {
      target.setA(decMod(target.a(), m));
      return written(jumpIf(o.bA != 1));
    }
    if constexpr (looks(Mod) == Looks::B) {
      target.setB(decMod(target.b(), m));
      return written(jumpIf(o.bB != 1));
    }
    if constexpr (looks(Mod) == Looks::Both) {
      target.setB(decMod(target.b(), m));
      target.setA(decMod(target.a(), m));
      return written(jumpIf(!o.cellB.holds(1, 1)));
    }
  } else if constexpr (Op == Opcode::Cmp || Op == Opcode::Seq) {
    return skipIf(same<Mod>(o));
  } else if constexpr (Op == Opcode::Sne) {
    return skipIf(!(same<Mod>(o)));
  } else if constexpr (Op == Opcode::Slt) {
    if constexpr (Mod == Modifier::A) return skipIf(o.aA < o.bA);
    if constexpr (Mod == Modifier::B) return skipIf(o.aB < o.bB);
    if constexpr (Mod == Modifier::AB) return skipIf(o.aA < o.bB);
    if constexpr (Mod == Modifier::BA) return skipIf(o.aB < o.bA);
    if constexpr (Mod == Modifier::F || Mod == Modifier::I) return skipIf(o.aA < o.bA && o.aB < o.bB);
    if constexpr (Mod == Modifier::X) return skipIf(o.aA < o.bB && o.aB < o.bA);
  } else if constexpr (Op == Opcode::Jmp) {
    return jump;
  } else if constexpr (Op == Opcode::Spl) {
    // The following instruction is queued first, then the new process.
    return Next{next, static_cast<std::uint32_t>(o.addrA)};
  } else if constexpr (Op == Opcode::Nop) {
    return carryOn;
  } else if constexpr (Op == Opcode::Ldp) {
    if constexpr (Mod == Modifier::A) target.setA(pspace.read(warrior, o.aA));
    if constexpr (Mod == Modifier::B || Mod == Modifier::F || Mod == Modifier::X || Mod == Modifier::I)
      target.setB(pspace.read(warrior, o.aB));
    if constexpr (Mod == Modifier::AB) target.setB(pspace.read(warrior, o.aA));
    if constexpr (Mod == Modifier::BA) target.setA(pspace.read(warrior, o.aB));
    return written(carryOn);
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
// it needs no decoding at run time. With copied, it also leaves there the cell that MOV.I
// writes.
template <Opcode Op, Modifier Mod, Mode AMode, Mode BMode, typename C>
[[gnu::always_inline]] inline Next execute(C* core, std::uint64_t pc, C ir, std::uint64_t m, std::size_t warrior,
                                           const PspaceAccess& pspace, C* copied = nullptr) {
  Operands<C> o{pc, ir.a(), ir.b(), pc, ir.a(), ir.b(), ir, ir};
  // Behind an immediate A operand: the imp's form.
  operand<AMode>(core, m, pc, ir.a(), o.addrA, o.cellA, o.aA, o.aB);
  operand<BMode>(core, m, pc, ir.b(), o.addrB, o.cellB, o.bA, o.bB, AMode == Mode::Immediate ? &ir : nullptr);
  if (copied != nullptr) *copied = o.cellA;
  return perform<Op, Mod, true>(core, pc, m, o, warrior, pspace);
}

// What an opcode leaves to its process: always a continuation, a continuation and a new
// process, never anything, or a continuation unless a division by zero kills it; Any when
// the opcode is known only at run time.
enum class Flow { Continues, Splits, Dies, MayDie, Any };
constexpr Flow flowOf(Opcode op) {
  if (op == Opcode::Dat) return Flow::Dies;
  if (op == Opcode::Spl) return Flow::Splits;
  if (op == Opcode::Div || op == Opcode::Mod) return Flow::MayDie;
  return Flow::Continues;
}

// An operand whose mode is known only at run time.
template <typename C>
[[gnu::always_inline]] inline void operandAny(Mode mode, C* core, std::uint64_t m, std::uint64_t pc,
                                              std::uint32_t field, std::uint64_t& addr, C& cell, std::uint32_t& a,
                                              std::uint32_t& b) {
  switch (mode) {
    case Mode::Immediate: operand<Mode::Immediate>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::Direct: operand<Mode::Direct>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::BIndirect: operand<Mode::BIndirect>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::BPredec: operand<Mode::BPredec>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::BPostinc: operand<Mode::BPostinc>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::AIndirect: operand<Mode::AIndirect>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::APredec: operand<Mode::APredec>(core, m, pc, field, addr, cell, a, b); break;
    case Mode::APostinc: operand<Mode::APostinc>(core, m, pc, field, addr, cell, a, b); break;
  }
}

template <Opcode Op, Modifier Mod, typename C>
Next executeAnyModes(C* core, std::uint64_t pc, std::uint64_t m, std::size_t warrior, const PspaceAccess& pspace) {
  const C ir = loadCell(core, pc);
  Operands<C> o{pc, ir.a(), ir.b(), pc, ir.a(), ir.b(), ir, ir};
  operandAny(aModeOf(ir.insn()), core, m, pc, ir.a(), o.addrA, o.cellA, o.aA, o.aB);
  operandAny(bModeOf(ir.insn()), core, m, pc, ir.b(), o.addrB, o.cellB, o.bA, o.bB);
  return perform<Op, Mod>(core, pc, m, o, warrior, pspace);
}

// The instruction set, one row per opcode in the cell's numbering: the one table from which
// the preprocessor writes the dispatch tables (engine.inc), the threaded blocks and the
// decoding step's cases (engine_any.cpp). What an opcode does is perform<> above; a row
// says which of its seven modifiers run the same code. Which instructions have blocks of
// their own is the list in engine_listed.h.
//
// The first column is the row's kind, for modifiers A B AB BA F X I:
//   MOVE   every modifier its own code; MOV.I also has the blocks after a copy (kCopies)
//   OWN    every modifier its own code (CMP.I sees the exact instruction in the cell)
//   ARITH  .I runs .F's code
//   LOOKS  the field looked at decides (looks()): .A and .BA run .A's, .B and .AB .B's,
//          .F .X and .I .F's
//   PSPACE .F .X and .I run .B's code
//   ONE    one code for every modifier, spelt .F
//   SAME   the code of another opcode's row, which names the kind: no blocks of its own
#define QV_INSTRUCTION_SET(ROW) \
  ROW(MOVE,   Mov)              \
  ROW(ARITH,  Add)              \
  ROW(ARITH,  Sub)              \
  ROW(ARITH,  Mul)              \
  ROW(ARITH,  Div)              \
  ROW(ARITH,  Mod)              \
  ROW(LOOKS,  Jmz)              \
  ROW(LOOKS,  Jmn)              \
  ROW(LOOKS,  Djn)              \
  ROW(OWN,    Cmp)              \
  ROW(ARITH,  Slt)              \
  ROW(ONE,    Spl)              \
  ROW(ONE,    Dat)              \
  ROW(ONE,    Jmp)              \
  ROW(SAME,   Seq, OWN, Cmp)    \
  ROW(OWN,    Sne)              \
  ROW(ONE,    Nop)              \
  ROW(PSPACE, Ldp)              \
  ROW(PSPACE, Stp)

// Both lists have blocks in the loop over narrow cells. Sanitizer builds instrument every
// access and take minutes over the full set, so they keep the often-run ones only, as the
// loop over wide cells does (engine_wide.cpp).
#define QV_OFTEN QV_HOT
#ifdef QUORVANE_FEW_BLOCKS
#define QV_SELDOM QV_COLD
#else
#define QV_SELDOM QV_HOT
#endif

// The rows read two ways. As a dispatch table, an entry per instruction in the cell's
// numbering: ENTRY(opcode, modifier, the opcode and modifier whose code runs),
// with MOV.I's entries from MOVI.
#define QV_TABLE(ENTRY) QV_TABLE_WITH(ENTRY, ENTRY)
#define QV_TABLE_WITH(ENTRY, MOVI) QV_INSTRUCTION_SET(QV_TABLE_ROW_##ENTRY##_##MOVI)
#define QV_TABLE_MOVE(E, MOVI, op, code)                                     \
  E(op, A, code, A) E(op, B, code, B) E(op, AB, code, AB) E(op, BA, code, BA) \
  E(op, F, code, F) E(op, X, code, X) MOVI(op, I, code, I)
#define QV_TABLE_OWN(E, MOVI, op, code) QV_TABLE_MOVE(E, E, op, code)
#define QV_TABLE_ARITH(E, MOVI, op, code)                                    \
  E(op, A, code, A) E(op, B, code, B) E(op, AB, code, AB) E(op, BA, code, BA) \
  E(op, F, code, F) E(op, X, code, X) E(op, I, code, F)
#define QV_TABLE_LOOKS(E, MOVI, op, code)                                  \
  E(op, A, code, A) E(op, B, code, B) E(op, AB, code, B) E(op, BA, code, A) \
  E(op, F, code, F) E(op, X, code, F) E(op, I, code, F)
#define QV_TABLE_PSPACE(E, MOVI, op, code)                                   \
  E(op, A, code, A) E(op, B, code, B) E(op, AB, code, AB) E(op, BA, code, BA) \
  E(op, F, code, B) E(op, X, code, B) E(op, I, code, B)
#define QV_TABLE_ONE(E, MOVI, op, code)                                   \
  E(op, A, code, F) E(op, B, code, F) E(op, AB, code, F) E(op, BA, code, F) \
  E(op, F, code, F) E(op, X, code, F) E(op, I, code, F)
#define QV_TABLE_SAME(E, MOVI, op, self, kind, code) QV_TABLE_##kind(E, MOVI, op, code)
// As the code to write, once per opcode and modifier that has code of its own:
// CODE(opcode, modifier).
#define QV_CODES(CODE) QV_INSTRUCTION_SET(QV_CODES_ROW_##CODE)
#define QV_CODES_MOVE(C, op) C(op, A) C(op, B) C(op, AB) C(op, BA) C(op, F) C(op, X) C(op, I)
#define QV_CODES_OWN QV_CODES_MOVE
#define QV_CODES_ARITH(C, op) C(op, A) C(op, B) C(op, AB) C(op, BA) C(op, F) C(op, X)
#define QV_CODES_LOOKS(C, op) C(op, A) C(op, B) C(op, F)
#define QV_CODES_PSPACE(C, op) C(op, A) C(op, B) C(op, AB) C(op, BA)
#define QV_CODES_ONE(C, op) C(op, F)
#define QV_CODES_SAME(C, op, ...)
// A use of the table names its row reader here, one line each (a macro cannot pass
// another one on through the rows).
#define QV_TABLE_ROW_QV_OFFSETS0_QV_OFFSETS0(kind, op, ...) QV_TABLE_##kind(QV_OFFSETS0, QV_OFFSETS0, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_TABLE_ROW_QV_OFFSETS1_QV_OFFSETS1(kind, op, ...) QV_TABLE_##kind(QV_OFFSETS1, QV_OFFSETS1, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_TABLE_ROW_QV_OFFSETS0_QV_COPIES0(kind, op, ...) QV_TABLE_##kind(QV_OFFSETS0, QV_COPIES0, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_TABLE_ROW_QV_OFFSETS1_QV_COPIES1(kind, op, ...) QV_TABLE_##kind(QV_OFFSETS1, QV_COPIES1, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_TABLE_ROW_QV_CODE_OF_QV_CODE_OF(kind, op, ...) QV_TABLE_##kind(QV_CODE_OF, QV_CODE_OF, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_TABLE_ROW_QV_ROW_CHECK_QV_ROW_CHECK(kind, op, ...) QV_TABLE_##kind(QV_ROW_CHECK, QV_ROW_CHECK, op, op __VA_OPT__(,) __VA_ARGS__)
#define QV_CODES_ROW_QV_BLOCKS0(kind, op, ...) QV_CODES_##kind(QV_BLOCKS0, op __VA_OPT__(,) __VA_ARGS__)
#define QV_CODES_ROW_QV_BLOCKS1(kind, op, ...) QV_CODES_##kind(QV_BLOCKS1, op __VA_OPT__(,) __VA_ARGS__)
#define QV_CODES_ROW_QV_ANY_CASE(kind, op, ...) QV_CODES_##kind(QV_ANY_CASE, op __VA_OPT__(,) __VA_ARGS__)

// The rows stand in the cell's numbering, seven entries to an opcode.
#define QV_ROW_CHECK(op, mod, code, codeMod) Opcode::op,
inline constexpr Opcode kTableOrder[] = {QV_TABLE(QV_ROW_CHECK)};
static_assert(std::size(kTableOrder) == kOpcodeCount * kModifierCount);
static_assert([] {
  for (std::size_t i = 0; i < std::size(kTableOrder); ++i)
    if (kTableOrder[i] != static_cast<Opcode>(i / kModifierCount)) return false;
  return true;
}());

// Every instruction of an opcode and modifier, B modes under each A mode, in the cell's
// numbering; each with HOT when it has a block of its own (engine_listed.h), COLD when not.
// FIRST takes the ones with an immediate A operand, EACH the rest.
#define QV_MODES(FIRST, EACH, op, mod)                                                      \
  QV_BMODES(FIRST, op, mod, Immediate) QV_BMODES(EACH, op, mod, Direct)                      \
  QV_BMODES(EACH, op, mod, BIndirect) QV_BMODES(EACH, op, mod, BPredec)                      \
  QV_BMODES(EACH, op, mod, BPostinc) QV_BMODES(EACH, op, mod, AIndirect)                     \
  QV_BMODES(EACH, op, mod, APredec) QV_BMODES(EACH, op, mod, APostinc)
#define QV_BMODES(EACH, op, mod, am)                                                        \
  EACH(op, mod, am, Immediate) EACH(op, mod, am, Direct) EACH(op, mod, am, BIndirect)        \
  EACH(op, mod, am, BPredec) EACH(op, mod, am, BPostinc) EACH(op, mod, am, AIndirect)        \
  EACH(op, mod, am, APredec) EACH(op, mod, am, APostinc)
// Whether an instruction has a block of its own: a listed one names the list it is on,
// which the loop's file makes HOT or COLD; any other is COLD. Then, the first form where
// it has, the second where not.
#define QV_KIND(op, mod, am, bm) QV_SECOND_OF(QV_LISTED_##op##_##mod##_##am##_##bm, QV_COLD, ~)
#define QV_SECOND_OF(...) QV_SECOND(__VA_ARGS__)
#define QV_SECOND(first, second, ...) second
#define QV_HOT(own, shared) own
#define QV_COLD(own, shared) shared

// The blocks' addresses, one table per warrior. The simulator is linked at a fixed address,
// so these need no relocation when the program loads and a jump through them is one
// instruction.
#define QV_OFFSET0(op, mod, am, bm) QV_KIND(op, mod, am, bm)(&&w0_##op##_##mod##_##am##_##bm, &&w0_any),
#define QV_OFFSET1(op, mod, am, bm) QV_KIND(op, mod, am, bm)(&&w1_##op##_##mod##_##am##_##bm, &&w1_any),
#define QV_OFFSETS0(op, mod, code, codeMod) QV_MODES(QV_OFFSET0, QV_OFFSET0, code, codeMod)
#define QV_OFFSETS1(op, mod, code, codeMod) QV_MODES(QV_OFFSET1, QV_OFFSET1, code, codeMod)

// Takes the next process of warrior W's ring and jumps to the block of its instruction;
// the block finds the process's address in pcNow.
#define QV_DISPATCH(W)                                                             \
  do {                                                                             \
    pcNow = QV_RING(h##W);                                                         \
    h##W += 2;                                                                     \
    goto *kBlocks##W[loadCell(core, pcNow).insn()];                                \
  } while (false)

// In a round of two, the turn passes from warrior W to O: O's next process (pcNext) and
// its block were looked up while W's instruction ran, so the jump's target is known
// early and a wrongly predicted jump costs less, and O's block starts from an address
// in a register; W's own next process is looked up now, to be ready when O is done.
// Only MOV.I replaces an instruction: a MOV.I onto the cell looked up looks its block up
// again (QV_RELOOK). Outside a round of two the look-up is never used; pcNext then holds
// some earlier address, still one in the core.
#define QV_PASS(W, O) QV_PASS_LOOKING(W, O, QV_RELOOK(W))
#define QV_PASS_LOOKING(W, O, LOOKUP)                                              \
  do {                                                                             \
    const void* const block = nextBlock;                                           \
    pcNow = pcNext;                                                                \
    pcNext = QV_RING(h##W);                                                        \
    LOOKUP;                                                                        \
    h##O += 2;                                                                     \
    goto *block;                                                                   \
  } while (false)
#define QV_LOOKUP(O)              \
  do {                          \
    pcNext = QV_RING(h##O);     \
    QV_RELOOK(O);               \
  } while (false)
#define QV_RELOOK(O) nextBlock = kBlocks##O[loadCell(core, pcNext).insn()]

// What follows an instruction: its continuation queued and, for SPL, the new process
// (only while the warrior is under the limit), or the warrior's death; then the other
// warrior's turn. One comparison with the room left covers both the process limit and a
// full ring; only past it does the block tell the two apart.
#define QV_QUEUE(W, O, flow) QV_QUEUE_THEN(W, O, flow, QV_PASS(W, O))
#define QV_QUEUE_THEN(W, O, flow, PASS)                                          \
  if constexpr (flow == Flow::Dies) {                                            \
    if (h##W == t##W) goto died##W;                                              \
  } else {                                                                       \
    if ((flow == Flow::MayDie || flow == Flow::Any) && n.first == kNone) {       \
      if (h##W == t##W) goto died##W;                                            \
    } else {                                                                     \
      QV_RING(t##W) = n.first;                                                   \
      t##W += 2;                                                                 \
      if (flow == Flow::Splits || (flow == Flow::Any && n.second != kNone)) {   \
        if (t##W - h##W < room) {                                                \
          QV_RING(t##W) = n.second;                                              \
          t##W += 2;                                                             \
        } else if (t##W - h##W < maxProcesses) {                                 \
          second = n.second;                                                     \
          goto grow##W;                                                          \
        }                                                                        \
      }                                                                          \
    }                                                                            \
  }                                                                              \
  if (h##W == mark) goto marked##W;                                              \
  PASS;

// A MOV.I onto its own warrior's next process, as each imp of a spiral (MOV.I #step, *0
// or MOV.I #step, step) does, leaves the cell it wrote in the arena beside the ring
// (copied); that process's block takes its instruction from there, at an address known at
// once, instead of reading back the cell it lands on, whose address waits on the imp before
// it. The block still compares the two, since the other warrior may have changed the cell
// in between, and takes the usual block if they differ; only a branch that is predicted
// waits for that. Other forms of MOV.I leave nothing there.
template <Opcode Op, Modifier Mod, Mode AMode, Mode BMode>
inline constexpr bool kCopies = Op == Opcode::Mov && Mod == Modifier::I && AMode == Mode::Immediate &&
                         (BMode == Mode::Direct || BMode == Mode::AIndirect || BMode == Mode::BIndirect);
// Whether core no longer holds the copy. The comparison is hidden from the compiler, so that
// it does not go on to use the value read from core in place of the copy.
QV_INLINE bool changedSince(const Cell* core, std::uint64_t pc, Cell copy) {
#if defined(__x86_64__)
  bool changed;
  __asm__("cmpq %[copy], %[cell]" : "=@ccne"(changed) : [copy] "r"(copy.bits()), [cell] "m"(core[pc]));
  return changed;
#else
  return !(core[pc] == copy);
#endif
}

// A block's work once its instruction (ir) is in hand; copies: a MOV.I that hands its copy
// on (kCopies), expected to (likely) or not.
#define QV_STEP(W, O, op, mod, am, bm, ir, copies, likely)                                                \
  QV_CELL written;                                                                                       \
  const Next n = execute<Opcode::op, Modifier::mod, Mode::am, Mode::bm>(core, pc, ir, m, id##W, pspace,  \
                                                                        copies ? &written : nullptr);    \
  if constexpr (Opcode::op == Opcode::Mov && Modifier::mod == Modifier::I) {                             \
    if (n.stored == pcNext) QV_RELOOK(O);                                                                \
  }                                                                                                      \
  if constexpr (copies) {                                                                                \
    QV_QUEUE_THEN(W, O, Flow::Continues, QV_PASS_COPIED(W, O, likely))                                   \
  } else {                                                                                               \
    QV_QUEUE(W, O, flowOf(Opcode::op))                                                                   \
  }
#define QV_BLOCK(W, O, op, mod, am, bm)                                                                  \
  w##W##_##op##_##mod##_##am##_##bm : {                                                                  \
    const std::uint64_t pc = pcNow;                                                                      \
    QV_STEP(W, O, op, mod, am, bm, loadCell(core, pc),                                                   \
            (kCopies<Opcode::op, Modifier::mod, Mode::am, Mode::bm>), 0)                                 \
  }
#define QV_BLOCK0(op, mod, am, bm) QV_KIND(op, mod, am, bm)(QV_BLOCK(0, 1, op, mod, am, bm), )
#define QV_BLOCK1(op, mod, am, bm) QV_KIND(op, mod, am, bm)(QV_BLOCK(1, 0, op, mod, am, bm), )
#define QV_BLOCKS0(op, mod) QV_MODES(QV_BLOCK0, QV_BLOCK0, op, mod)
#define QV_BLOCKS1(op, mod) QV_MODES(QV_BLOCK1, QV_BLOCK1, op, mod)

// The copy may be any instruction, so every MOV.I with an immediate A operand has a block
// of this kind (the others take theirs from kBlocks).
#define QV_COPIED_BLOCK(W, O, op, mod, am, bm)                                                     \
  w##W##c_##op##_##mod##_##am##_##bm : {                                                           \
    const std::uint64_t pc = pcNow;                                                                \
    if (__builtin_expect(changedSince(core, pc, arena->copied[W]), 0))                             \
      goto *kBlocks##W[loadCell(core, pc).insn()];                                                 \
    QV_STEP(W, O, op, mod, am, bm, arena->copied[W], true, 1)                                      \
  }
#define QV_COPIED0(op, mod, am, bm) QV_COPIED_BLOCK(0, 1, op, mod, am, bm)
#define QV_COPIED1(op, mod, am, bm) QV_COPIED_BLOCK(1, 0, op, mod, am, bm)
// MOV.I's entries of the tables after a copy: the new blocks for an immediate A operand.
#define QV_COPY0(op, mod, am, bm) &&w0c_##op##_##mod##_##am##_##bm,
#define QV_COPY1(op, mod, am, bm) &&w1c_##op##_##mod##_##am##_##bm,
#define QV_COPIES0(op, mod, code, codeMod) QV_MODES(QV_COPY0, QV_OFFSET0, code, codeMod)
#define QV_COPIES1(op, mod, code, codeMod) QV_MODES(QV_COPY1, QV_OFFSET1, code, codeMod)

// Everything else decodes its modes at run time.
#define QV_ANY_CASE(op, mod) \
  case opModOf(encode(Opcode::op, Modifier::mod, Mode::Immediate, Mode::Immediate)): \
    return executeAnyModes<Opcode::op, Modifier::mod>(core, pc, m, warrior, pspace);
// Per opcode and modifier, the one whose code it runs, as the cases above number them; the
// cells past the end of the core (kWrap) have none.
#define QV_CODE_OF(op, mod, code, codeMod) \
  static_cast<std::uint8_t>(opModOf(encode(Opcode::code, Modifier::codeMod, Mode::Immediate, Mode::Immediate))),
inline constexpr std::uint8_t kCodeOf[] = {QV_TABLE(QV_CODE_OF) 0xff};
static_assert(std::size(kCodeOf) == opModOf(kWrap) + 1);
#define QV_ANY_BLOCK(W, O)                                            \
  w##W##_any : {                                                      \
    AnyStep<QV_CELL> any{core, pcNow, m, id##W, &pspace, {}};         \
    callKeepingRegisters<AnyStep<QV_CELL>, anyStep<QV_CELL>>(&any);  \
    const Next n = any.next;                                          \
    QV_RELOOK(O);                                                     \
    QV_QUEUE(W, O, Flow::Any)                                         \
  }

// A call from the threaded loop to code it runs rarely, made so that the loop's
// registers live through it: the asm saves and restores the registers a call may change
// (the vector registers, which the loop keeps nothing in, are declared changed), so the
// compiler may keep the queues and the core in any register for the whole loop rather
// than in the six a call preserves. The call steps over the red zone below the stack
// pointer; the eight saved registers keep the stack aligned as the ABI asks.
template <typename A, void (*Fn)(A*)>
[[gnu::always_inline]] inline void callKeepingRegisters(A* arg) {
#if defined(__x86_64__)
  asm volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "push %%rax\n\tpush %%rcx\n\tpush %%rdx\n\tpush %%rsi\n\t"
      "push %%r8\n\tpush %%r9\n\tpush %%r10\n\tpush %%r11\n\t"
      "call %P[fn]\n\t"
      "pop %%r11\n\tpop %%r10\n\tpop %%r9\n\tpop %%r8\n\t"
      "pop %%rsi\n\tpop %%rdx\n\tpop %%rcx\n\tpop %%rax\n\t"
      "lea 128(%%rsp), %%rsp"
      : "+D"(arg)
      : [fn] "i"(Fn)
      : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#else
  Fn(arg);
#endif
}

// The decoding block's step, through callKeepingRegisters.
template <typename C>
struct AnyStep {
  C* core;
  std::uint64_t pc;
  std::uint64_t m;
  std::size_t warrior;
  const PspaceAccess* pspace;
  Next next;
};
// Defined in engine_any.cpp for both kinds of cell; named only inside an asm statement.
template <typename C>
void anyStep(AnyStep<C>* s);
extern template void anyStep<Cell>(AnyStep<Cell>*);
extern template void anyStep<WideCell>(AnyStep<WideCell>*);

// The blocks start on 32-byte boundaries, but whether a block starts a 64-byte line or
// the middle of one still moved with every change to the code linked before the loops,
// and that alone decided up to a third of a row's time (the imp row: 48 or 65 ms). So the
// loops sit in a section of their own, 16 bytes past a line, where the blocks measured
// best, whatever comes before them.
#define QV_SECTION asm(".pushsection .text.quorvane.engine,\"ax\",@progbits\n\t.p2align 6\n\t.skip 16, 0xcc\n\t.popsection")
#define QV_PLACED __attribute__((section(".text.quorvane.engine"), aligned(16)))

}  // namespace quorvane::mars::blocks
