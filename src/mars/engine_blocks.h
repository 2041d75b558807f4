// The parts the threaded blocks are built from: the cells' arithmetic, one operand, one
// instruction specialised for its opcode, modifier and modes, and the preprocessor's lists
// that write a block per instruction. The two loops (engine_narrow.cpp, engine_wide.cpp)
// and the decoding step (engine_any.cpp) each compile on their own, so that the build
// runs them side by side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine.h"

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
    const std::uint64_t p = addMod(pc, field, m);
    std::uint64_t target = p;
    if constexpr (M != Mode::Direct) {
      constexpr bool kReadOnly = M == Mode::BIndirect || M == Mode::AIndirect;
      C pointer = kReadOnly && self != nullptr && field == 0 ? *self : loadCell(core, p);
      if constexpr (M == Mode::BIndirect) target = addMod(p, pointer.b(), m);
      if constexpr (M == Mode::AIndirect) target = addMod(p, pointer.a(), m);
      if constexpr (M == Mode::BPredec) {
        const std::uint32_t offset = decMod(pointer.b(), m);
        pointer.setB(offset);
        storeCell(core, p, pointer);
        target = addMod(p, offset, m);
      }
      if constexpr (M == Mode::APredec) {
        const std::uint32_t offset = decMod(pointer.a(), m);
        pointer.setA(offset);
        storeCell(core, p, pointer);
        target = addMod(p, offset, m);
      }
      // The designated cell is read before the pointer moves on.
      if constexpr (M == Mode::BPostinc) {
        const std::uint32_t offset = pointer.b();
        target = addMod(p, offset, m);
        const C designated = loadCell(core, target);
        cell = designated;
        a = designated.a();
        b = designated.b();
        addr = target;
        pointer.setB(incMod(offset, m));
        storeCell(core, p, pointer);
        return;
      }
      if constexpr (M == Mode::APostinc) {
        const std::uint32_t offset = pointer.a();
        target = addMod(p, offset, m);
        const C designated = loadCell(core, target);
        cell = designated;
        a = designated.a();
        b = designated.b();
        addr = target;
        pointer.setA(incMod(offset, m));
        storeCell(core, p, pointer);
        return;
      }
    }
    addr = target;
    const C designated = loadCell(core, target);
    cell = designated;
    a = designated.a();
    b = designated.b();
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

// With Lazy, the addresses after the instruction are left unreduced (pc + 1, pc + 2): the
// two cells past the end of a narrow core send such a process back to the start.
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

// Modifiers that behave alike run the same code. CMP.I and MOV.I see the exact
// instruction in the cell, so sharing cannot show.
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
constexpr unsigned sharedKey(Opcode op, Modifier mod) {
  return static_cast<unsigned>(sharedOpcode(op)) * kModifierCount + static_cast<unsigned>(sharedModifier(op, mod));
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

// The instruction sets below are spelled out for the preprocessor, which writes one block
// of code per opcode, modifier and pair of modes, for the instructions that real warriors
// run most; the rest share one block that decodes the modes at run time.
//
// Per opcode, the code each of its modifiers runs, in modifier order A B AB BA F X I.
#define QV_OWN(EACH, op) QV_OWN_WITH(EACH, EACH, op)
// The same, with the .I entry from LAST.
#define QV_OWN_WITH(EACH, LAST, op) \
  EACH(op, A) EACH(op, B) EACH(op, AB) EACH(op, BA) EACH(op, F) EACH(op, X) LAST(op, I)
#define QV_ARITH(EACH, op) EACH(op, A) EACH(op, B) EACH(op, AB) EACH(op, BA) EACH(op, F) EACH(op, X) EACH(op, F)
#define QV_LOOKS(EACH, op) EACH(op, A) EACH(op, B) EACH(op, B) EACH(op, A) EACH(op, F) EACH(op, F) EACH(op, F)
#define QV_PSPACE(EACH, op) EACH(op, A) EACH(op, B) EACH(op, AB) EACH(op, BA) EACH(op, B) EACH(op, B) EACH(op, B)
#define QV_ONE(EACH, op) EACH(op, F) EACH(op, F) EACH(op, F) EACH(op, F) EACH(op, F) EACH(op, F) EACH(op, F)
// Every opcode in the cell's numbering; SEQ runs CMP's code.
// QV_TABLE_WITH takes MOV.I's entries from MOVI.
#define QV_TABLE(EACH) QV_TABLE_WITH(EACH, EACH)
#define QV_TABLE_WITH(EACH, MOVI)                                                                             \
  QV_OWN_WITH(EACH, MOVI, Mov) QV_ARITH(EACH, Add) QV_ARITH(EACH, Sub) QV_ARITH(EACH, Mul) QV_ARITH(EACH, Div) \
  QV_ARITH(EACH, Mod) QV_LOOKS(EACH, Jmz) QV_LOOKS(EACH, Jmn) QV_LOOKS(EACH, Djn) QV_OWN(EACH, Cmp)           \
  QV_ARITH(EACH, Slt) QV_ONE(EACH, Spl) QV_ONE(EACH, Dat) QV_ONE(EACH, Jmp) QV_OWN(EACH, Cmp) QV_OWN(EACH, Sne) \
  QV_ONE(EACH, Nop) QV_PSPACE(EACH, Ldp) QV_PSPACE(EACH, Stp)
// The code of each opcode and modifier, once.
#define QV_CODES(EACH)                                                                                          \
  QV_OWN(EACH, Mov)                                                                                             \
  EACH(Add, A) EACH(Add, B) EACH(Add, AB) EACH(Add, BA) EACH(Add, F) EACH(Add, X)                               \
  EACH(Sub, A) EACH(Sub, B) EACH(Sub, AB) EACH(Sub, BA) EACH(Sub, F) EACH(Sub, X)                               \
  EACH(Mul, A) EACH(Mul, B) EACH(Mul, AB) EACH(Mul, BA) EACH(Mul, F) EACH(Mul, X)                               \
  EACH(Div, A) EACH(Div, B) EACH(Div, AB) EACH(Div, BA) EACH(Div, F) EACH(Div, X)                               \
  EACH(Mod, A) EACH(Mod, B) EACH(Mod, AB) EACH(Mod, BA) EACH(Mod, F) EACH(Mod, X)                               \
  EACH(Jmz, A) EACH(Jmz, B) EACH(Jmz, F) EACH(Jmn, A) EACH(Jmn, B) EACH(Jmn, F) EACH(Djn, A) EACH(Djn, B)        \
  EACH(Djn, F) QV_OWN(EACH, Cmp)                                                                                \
  EACH(Slt, A) EACH(Slt, B) EACH(Slt, AB) EACH(Slt, BA) EACH(Slt, F) EACH(Slt, X)                               \
  EACH(Spl, F) EACH(Dat, F) EACH(Jmp, F) QV_OWN(EACH, Sne) EACH(Nop, F)                                         \
  EACH(Ldp, A) EACH(Ldp, B) EACH(Ldp, AB) EACH(Ldp, BA) EACH(Stp, A) EACH(Stp, B) EACH(Stp, AB) EACH(Stp, BA)
// The B modes under one A mode, then every A mode, in the cell's numbering.
#define QV_BMODES(EACH, op, mod, am)                                                                      \
  EACH(op, mod, am, Immediate) EACH(op, mod, am, Direct) EACH(op, mod, am, BIndirect)                    \
  EACH(op, mod, am, BPredec) EACH(op, mod, am, BPostinc) EACH(op, mod, am, AIndirect)                    \
  EACH(op, mod, am, APredec) EACH(op, mod, am, APostinc)
#define QV_MODES(EACH, op, mod) QV_BMODES(EACH, op, mod, Immediate) QV_NOT_IMMEDIATE(EACH, op, mod)
#define QV_NOT_IMMEDIATE(EACH, op, mod)                                                                   \
  QV_BMODES(EACH, op, mod, Direct) QV_BMODES(EACH, op, mod, BIndirect) QV_BMODES(EACH, op, mod, BPredec)   \
  QV_BMODES(EACH, op, mod, BPostinc) QV_BMODES(EACH, op, mod, AIndirect) QV_BMODES(EACH, op, mod, APredec) \
  QV_BMODES(EACH, op, mod, APostinc)

// Which A modes have blocks of their own, per opcode and modifier: every one (ALL), the
// immediate and direct ones (NEAR), or none (NONE). Every B mode goes with them. The
// choice follows what the warriors of the hills run: MOV.I with all its forms, then the
// jumps, splits, loops and arithmetic of bombers, scanners and papers. Sanitizer builds
// instrument every access and take minutes over the full set, so they keep a few blocks
// of each kind of ending (continue, split, die) and leave the rest to the decoding block.
#ifdef QUORVANE_FEW_BLOCKS
#define QV_EVERY NEAR
#define QV_SOME NONE
#else
#define QV_EVERY ALL
#define QV_SOME NEAR
#endif
#define QV_HOT_Mov_A NONE
#define QV_HOT_Mov_B QV_SOME
#define QV_HOT_Mov_AB QV_SOME
#define QV_HOT_Mov_BA NONE
#define QV_HOT_Mov_F QV_SOME
#define QV_HOT_Mov_X NONE
#define QV_HOT_Mov_I ALL
#define QV_HOT_Add_A NONE
#define QV_HOT_Add_B QV_SOME
#define QV_HOT_Add_AB QV_SOME
#define QV_HOT_Add_BA NONE
#define QV_HOT_Add_F QV_SOME
#define QV_HOT_Add_X NONE
#define QV_HOT_Sub_A NONE
#define QV_HOT_Sub_B NONE
#define QV_HOT_Sub_AB QV_SOME
#define QV_HOT_Sub_BA NONE
#define QV_HOT_Sub_F QV_SOME
#define QV_HOT_Sub_X NONE
#define QV_HOT_Mul_A NONE
#define QV_HOT_Mul_B NONE
#define QV_HOT_Mul_AB NONE
#define QV_HOT_Mul_BA NONE
#define QV_HOT_Mul_F NONE
#define QV_HOT_Mul_X NONE
#define QV_HOT_Div_A NONE
#define QV_HOT_Div_B NONE
#define QV_HOT_Div_AB NONE
#define QV_HOT_Div_BA NONE
#define QV_HOT_Div_F NONE
#define QV_HOT_Div_X NONE
#define QV_HOT_Mod_A NONE
#define QV_HOT_Mod_B NONE
#define QV_HOT_Mod_AB NONE
#define QV_HOT_Mod_BA NONE
#define QV_HOT_Mod_F NONE
#define QV_HOT_Mod_X NONE
#define QV_HOT_Jmz_A NONE
#define QV_HOT_Jmz_B NONE
#define QV_HOT_Jmz_F QV_SOME
#define QV_HOT_Jmn_A NONE
#define QV_HOT_Jmn_B NONE
#define QV_HOT_Jmn_F QV_SOME
#define QV_HOT_Djn_A QV_SOME
#define QV_HOT_Djn_B NEAR
#define QV_HOT_Djn_F QV_SOME
#define QV_HOT_Cmp_A NONE
#define QV_HOT_Cmp_B NONE
#define QV_HOT_Cmp_AB NONE
#define QV_HOT_Cmp_BA NONE
#define QV_HOT_Cmp_F NONE
#define QV_HOT_Cmp_X NONE
#define QV_HOT_Cmp_I QV_SOME
#define QV_HOT_Slt_A NONE
#define QV_HOT_Slt_B NONE
#define QV_HOT_Slt_AB NONE
#define QV_HOT_Slt_BA NONE
#define QV_HOT_Slt_F NONE
#define QV_HOT_Slt_X NONE
#define QV_HOT_Spl_F QV_EVERY
#define QV_HOT_Dat_F QV_EVERY
#define QV_HOT_Jmp_F QV_EVERY
#define QV_HOT_Sne_A NONE
#define QV_HOT_Sne_B NONE
#define QV_HOT_Sne_AB NONE
#define QV_HOT_Sne_BA NONE
#define QV_HOT_Sne_F NONE
#define QV_HOT_Sne_X NONE
#define QV_HOT_Sne_I QV_SOME
#define QV_HOT_Nop_F NONE
#define QV_HOT_Ldp_A NONE
#define QV_HOT_Ldp_B NONE
#define QV_HOT_Ldp_AB NONE
#define QV_HOT_Ldp_BA NONE
#define QV_HOT_Stp_A NONE
#define QV_HOT_Stp_B NONE
#define QV_HOT_Stp_AB NONE
#define QV_HOT_Stp_BA NONE
#define QV_ALL_Immediate(hot, cold) hot
#define QV_ALL_Direct(hot, cold) hot
#define QV_ALL_BIndirect(hot, cold) hot
#define QV_ALL_BPredec(hot, cold) hot
#define QV_ALL_BPostinc(hot, cold) hot
#define QV_ALL_AIndirect(hot, cold) hot
#define QV_ALL_APredec(hot, cold) hot
#define QV_ALL_APostinc(hot, cold) hot
#define QV_NEAR_Immediate(hot, cold) hot
#define QV_NEAR_Direct(hot, cold) hot
#define QV_NEAR_BIndirect(hot, cold) cold
#define QV_NEAR_BPredec(hot, cold) cold
#define QV_NEAR_BPostinc(hot, cold) cold
#define QV_NEAR_AIndirect(hot, cold) cold
#define QV_NEAR_APredec(hot, cold) cold
#define QV_NEAR_APostinc(hot, cold) cold
#define QV_NONE_Immediate(hot, cold) cold
#define QV_NONE_Direct(hot, cold) cold
#define QV_NONE_BIndirect(hot, cold) cold
#define QV_NONE_BPredec(hot, cold) cold
#define QV_NONE_BPostinc(hot, cold) cold
#define QV_NONE_AIndirect(hot, cold) cold
#define QV_NONE_APredec(hot, cold) cold
#define QV_NONE_APostinc(hot, cold) cold
#define QV_PICK(op, mod, am) QV_PICK_(QV_HOT_##op##_##mod, am)
#define QV_PICK_(hot, am) QV_PICK__(hot, am)
#define QV_PICK__(hot, am) QV_##hot##_##am

// The blocks' addresses, one table per warrior. The simulator is linked at a fixed address,
// so these need no relocation when the program loads and a jump through them is one
// instruction.
#define QV_OFFSET0(op, mod, am, bm) QV_PICK(op, mod, am)(&&w0_##op##_##mod##_##am##_##bm, &&w0_any),
#define QV_OFFSET1(op, mod, am, bm) QV_PICK(op, mod, am)(&&w1_##op##_##mod##_##am##_##bm, &&w1_any),
#define QV_OFFSETS0(op, mod) QV_MODES(QV_OFFSET0, op, mod)
#define QV_OFFSETS1(op, mod) QV_MODES(QV_OFFSET1, op, mod)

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
#define QV_BLOCK0(op, mod, am, bm) QV_PICK(op, mod, am)(QV_BLOCK(0, 1, op, mod, am, bm), )
#define QV_BLOCK1(op, mod, am, bm) QV_PICK(op, mod, am)(QV_BLOCK(1, 0, op, mod, am, bm), )
#define QV_BLOCKS0(op, mod) QV_MODES(QV_BLOCK0, op, mod)
#define QV_BLOCKS1(op, mod) QV_MODES(QV_BLOCK1, op, mod)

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
#define QV_COPIES0(op, mod) QV_BMODES(QV_COPY0, op, mod, Immediate) QV_NOT_IMMEDIATE(QV_OFFSET0, op, mod)
#define QV_COPIES1(op, mod) QV_BMODES(QV_COPY1, op, mod, Immediate) QV_NOT_IMMEDIATE(QV_OFFSET1, op, mod)

// Everything else decodes its modes at run time.
#define QV_ANY_CASE(op, mod) \
  case sharedKey(Opcode::op, Modifier::mod): return executeAnyModes<Opcode::op, Modifier::mod>(core, pc, m, warrior, pspace);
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
