#include "engine.h"

#include <algorithm>

namespace quorvane::mars {

namespace {

constexpr int code(Opcode op, Modifier mod) { return static_cast<int>(op) * 8 + static_cast<int>(mod); }

inline std::uint32_t addMod(std::uint32_t x, std::uint32_t y, std::uint32_t m) {
  const std::uint32_t s = x + y;
  return s >= m ? s - m : s;
}

inline std::uint32_t decMod(std::uint32_t x, std::uint32_t m) { return x == 0 ? m - 1 : x - 1; }
inline std::uint32_t incMod(std::uint32_t x, std::uint32_t m) { return x + 1 == m ? 0 : x + 1; }

// One operand: its address and the two fields it designates, with the pointer cell
// decremented before or incremented after use. An immediate operand leaves the defaults
// (the executing instruction, as fetched).
inline void evaluate(Instruction* core, std::uint32_t m, std::uint32_t pc, Mode mode, std::uint32_t field,
                     std::uint32_t& addr, std::uint32_t& a, std::uint32_t& b) {
  if (mode == Mode::Immediate) return;
  const std::uint32_t p = addMod(pc, field, m);
  Instruction& cell = core[p];
  std::uint32_t target = p;
  switch (mode) {
    case Mode::Immediate:
    case Mode::Direct: break;
    case Mode::BIndirect: target = addMod(p, cell.b, m); break;
    case Mode::AIndirect: target = addMod(p, cell.a, m); break;
    case Mode::BPredec: cell.b = decMod(cell.b, m); target = addMod(p, cell.b, m); break;
    case Mode::APredec: cell.a = decMod(cell.a, m); target = addMod(p, cell.a, m); break;
    case Mode::BPostinc: {
      const std::uint32_t offset = cell.b;
      target = addMod(p, offset, m);
      a = core[target].a;
      b = core[target].b;
      addr = target;
      cell.b = incMod(offset, m);
      return;
    }
    case Mode::APostinc: {
      const std::uint32_t offset = cell.a;
      target = addMod(p, offset, m);
      a = core[target].a;
      b = core[target].b;
      addr = target;
      cell.a = incMod(offset, m);
      return;
    }
  }
  addr = target;
  a = core[target].a;
  b = core[target].b;
}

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
  for (auto& q : queues_) q.slots.assign(std::min(settings.maxProcesses, kInitialQueue), 0);
}

void Engine::load(std::span<const Warrior> warriors, std::span<const std::uint32_t> positions, std::size_t starter,
                  PspaceState* pspace) {
  pspace_ = pspace;
  std::fill(core_.begin(), core_.end(), Instruction{});
  for (std::size_t i = 0; i < warriors_; ++i) next_[i] = (i + 1) % warriors_;
  // The starter loads first; where warriors overlap the later one wins, as in pMARS.
  std::size_t w = starter;
  for (std::size_t k = 0; k < warriors_; ++k, w = next_[w]) {
    const Warrior& warrior = warriors[w];
    const std::uint32_t base = positions[w] % size_;
    for (std::size_t i = 0; i < warrior.code.size(); ++i) core_[(base + i) % size_] = warrior.code[i];
    Queue& q = queues_[w];
    q.head = 0;
    q.count = 0;
    push(q, static_cast<std::uint32_t>((static_cast<std::uint64_t>(base) + warrior.start) % size_));
  }
  current_ = starter;
  previous_ = (starter + warriors_ - 1) % warriors_;
  left_ = warriors_;
  deaths_.clear();
  cycle_ = cyclesPerWarrior_ * warriors_;
  over_ = cycle_ == 0;
}

std::vector<std::uint32_t> Engine::queue(std::size_t w) const {
  const Queue& q = queues_[w];
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < q.count; ++i) out.push_back(q.slots[(q.head + i) % q.slots.size()]);
  return out;
}

void Engine::grow(Queue& q) {
  std::vector<std::uint32_t> bigger(q.slots.size() * 2);
  for (std::size_t i = 0; i < q.count; ++i) bigger[i] = q.slots[(q.head + i) % q.slots.size()];
  q.slots = std::move(bigger);
  q.head = 0;
}

inline void Engine::push(Queue& q, std::uint32_t address) {
  const std::size_t capacity = q.slots.size();
  if (q.count == capacity) {
    grow(q);
    push(q, address);
    return;
  }
  std::size_t tail = q.head + q.count;
  if (tail >= capacity) tail -= capacity;
  q.slots[tail] = address;
  ++q.count;
}

inline std::uint32_t Engine::pop(Queue& q) {
  const std::uint32_t address = q.slots[q.head];
  if (++q.head == q.slots.size()) q.head = 0;
  --q.count;
  return address;
}

std::uint32_t Engine::readPspace(std::size_t warrior, std::uint32_t index) const {
  const std::uint32_t i = index % pspaceSize_;
  if (i == 0) return pspace_->lastResult[warrior];
  return pspace_->banks[pspace_->bankOf[warrior]][i];
}

void Engine::writePspace(std::size_t warrior, std::uint32_t index, std::uint32_t value) {
  const std::uint32_t i = index % pspaceSize_;
  if (i == 0) pspace_->lastResult[warrior] = value;
  else pspace_->banks[pspace_->bankOf[warrior]][i] = value;
}

Engine::Hot Engine::hot() {
  Hot h;
  h.core = core_.data();
  h.queues = queues_.data();
  h.next = next_.data();
  h.size = size_;
  h.maxProcesses = maxProcesses_;
  h.current = current_;
  h.previous = previous_;
  h.cycle = cycle_;
  return h;
}

void Engine::keep(const Hot& h) {
  current_ = h.current;
  previous_ = h.previous;
  cycle_ = h.cycle;
}

// The warrior to move has lost its last process. Its remaining turns are shared out so
// that the survivors keep the same number of cycles each (pMARS's formula).
void Engine::kill(Hot& h) {
  deaths_.push_back(h.current);
  h.cycle = h.cycle - 1 - (h.cycle - 1) / left_;
  --left_;
  if (left_ < 2) {
    endRound();
    return;
  }
  next_[h.previous] = next_[h.current];
  h.current = next_[h.current];
  if (--h.cycle == 0) endRound();
}

void Engine::endRound() {
  over_ = true;
  if (pspace_ == nullptr) return;
  for (std::size_t w = 0; w < warriors_; ++w)
    pspace_->lastResult[w] = queues_[w].count > 0 ? static_cast<std::uint32_t>(left_) : 0;
}


/*
 * The model of one step, in pMARS's order:
 *  - the process at the head of the mover's queue is taken and its instruction copied;
 *  - the A operand is evaluated: its pointer cell is decremented before use ({ <) or
 *    incremented after (} >), and the A and B fields of the cell it designates are copied
 *    into registers; then the B operand the same way. An immediate B operand designates the
 *    instruction itself, with the fields it had when it was fetched;
 *  - the opcode works on those registers and writes through the B pointer; jumps and skips
 *    decide the address queued next, DAT and division by zero queue nothing;
 *  - the turn passes to the next living warrior and the cycle count goes down by one.
 * All arithmetic is modulo the core size, with fields kept in [0, core size).
 */
inline bool Engine::stepInline(Hot& h) {
  const std::uint32_t m = h.size;
  Queue& q = h.queues[h.current];
  const std::uint32_t pc = pop(q);
  const Instruction ir = h.core[pc];
  auto add = [m](std::uint32_t x, std::uint32_t y) { return addMod(x, y, m); };
  auto sub = [m](std::uint32_t x, std::uint32_t y) { return x >= y ? x - y : x + m - y; };

  Instruction* const core = h.core;
  std::uint32_t addrA = pc;
  std::uint32_t aA = ir.a;  // A field of the A operand
  std::uint32_t aB = ir.b;  // B field of the A operand
  evaluate(core, m, pc, ir.aMode, ir.a, addrA, aA, aB);
  std::uint32_t addrB = pc;
  std::uint32_t bA = ir.a;  // A field of the B operand
  std::uint32_t bB = ir.b;  // B field of the B operand
  evaluate(core, m, pc, ir.bMode, ir.b, addrB, bA, bB);

  Instruction& target = core[addrB];
  std::uint32_t nextPc = pc + 1 == m ? 0 : pc + 1;
  const std::uint32_t skipPc = nextPc + 1 == m ? 0 : nextPc + 1;
  bool dies = false;

  switch (code(ir.op, ir.mod)) {
    case code(Opcode::Mov, Modifier::A): target.a = aA; break;
    case code(Opcode::Mov, Modifier::B): target.b = aB; break;
    case code(Opcode::Mov, Modifier::AB): target.b = aA; break;
    case code(Opcode::Mov, Modifier::BA): target.a = aB; break;
    case code(Opcode::Mov, Modifier::F): target.a = aA; target.b = aB; break;
    case code(Opcode::Mov, Modifier::X): target.b = aA; target.a = aB; break;
    case code(Opcode::Mov, Modifier::I): {
      const Instruction& source = core[addrA];
      target.op = source.op;
      target.mod = source.mod;
      target.aMode = source.aMode;
      target.bMode = source.bMode;
      target.a = aA;
      target.b = aB;
      break;
    }

    case code(Opcode::Add, Modifier::A): target.a = add(bA, aA); break;
    case code(Opcode::Add, Modifier::B): target.b = add(bB, aB); break;
    case code(Opcode::Add, Modifier::AB): target.b = add(bB, aA); break;
    case code(Opcode::Add, Modifier::BA): target.a = add(bA, aB); break;
    case code(Opcode::Add, Modifier::F):
    case code(Opcode::Add, Modifier::I): target.a = add(bA, aA); target.b = add(bB, aB); break;
    case code(Opcode::Add, Modifier::X): target.b = add(bB, aA); target.a = add(bA, aB); break;

    case code(Opcode::Sub, Modifier::A): target.a = sub(bA, aA); break;
    case code(Opcode::Sub, Modifier::B): target.b = sub(bB, aB); break;
    case code(Opcode::Sub, Modifier::AB): target.b = sub(bB, aA); break;
    case code(Opcode::Sub, Modifier::BA): target.a = sub(bA, aB); break;
    case code(Opcode::Sub, Modifier::F):
    case code(Opcode::Sub, Modifier::I): target.a = sub(bA, aA); target.b = sub(bB, aB); break;
    case code(Opcode::Sub, Modifier::X): target.b = sub(bB, aA); target.a = sub(bA, aB); break;

    // pMARS multiplies in 32 bits before reducing; so do we, for cores past 65536.
    case code(Opcode::Mul, Modifier::A): target.a = bA * aA % m; break;
    case code(Opcode::Mul, Modifier::B): target.b = bB * aB % m; break;
    case code(Opcode::Mul, Modifier::AB): target.b = bB * aA % m; break;
    case code(Opcode::Mul, Modifier::BA): target.a = bA * aB % m; break;
    case code(Opcode::Mul, Modifier::F):
    case code(Opcode::Mul, Modifier::I): target.a = bA * aA % m; target.b = bB * aB % m; break;
    case code(Opcode::Mul, Modifier::X): target.b = bB * aA % m; target.a = bA * aB % m; break;

    case code(Opcode::Div, Modifier::A):
      if (aA == 0) dies = true; else target.a = bA / aA;
      break;
    case code(Opcode::Div, Modifier::B):
      if (aB == 0) dies = true; else target.b = bB / aB;
      break;
    case code(Opcode::Div, Modifier::AB):
      if (aA == 0) dies = true; else target.b = bB / aA;
      break;
    case code(Opcode::Div, Modifier::BA):
      if (aB == 0) dies = true; else target.a = bA / aB;
      break;
    // With two divisions the one that can be done is done even when the other kills.
    case code(Opcode::Div, Modifier::F):
    case code(Opcode::Div, Modifier::I):
      if (aA != 0) target.a = bA / aA;
      if (aB != 0) target.b = bB / aB;
      dies = aA == 0 || aB == 0;
      break;
    case code(Opcode::Div, Modifier::X):
      if (aB != 0) target.a = bA / aB;
      if (aA != 0) target.b = bB / aA;
      dies = aA == 0 || aB == 0;
      break;

    case code(Opcode::Mod, Modifier::A):
      if (aA == 0) dies = true; else target.a = bA % aA;
      break;
    case code(Opcode::Mod, Modifier::B):
      if (aB == 0) dies = true; else target.b = bB % aB;
      break;
    case code(Opcode::Mod, Modifier::AB):
      if (aA == 0) dies = true; else target.b = bB % aA;
      break;
    case code(Opcode::Mod, Modifier::BA):
      if (aB == 0) dies = true; else target.a = bA % aB;
      break;
    case code(Opcode::Mod, Modifier::F):
    case code(Opcode::Mod, Modifier::I):
      if (aA != 0) target.a = bA % aA;
      if (aB != 0) target.b = bB % aB;
      dies = aA == 0 || aB == 0;
      break;
    case code(Opcode::Mod, Modifier::X):
      if (aB != 0) target.a = bA % aB;
      if (aA != 0) target.b = bB % aA;
      dies = aA == 0 || aB == 0;
      break;

    case code(Opcode::Jmz, Modifier::A):
    case code(Opcode::Jmz, Modifier::BA):
      if (bA == 0) nextPc = addrA;
      break;
    case code(Opcode::Jmz, Modifier::B):
    case code(Opcode::Jmz, Modifier::AB):
      if (bB == 0) nextPc = addrA;
      break;
    case code(Opcode::Jmz, Modifier::F):
    case code(Opcode::Jmz, Modifier::X):
    case code(Opcode::Jmz, Modifier::I):
      if (bA == 0 && bB == 0) nextPc = addrA;
      break;

    case code(Opcode::Jmn, Modifier::A):
    case code(Opcode::Jmn, Modifier::BA):
      if (bA != 0) nextPc = addrA;
      break;
    case code(Opcode::Jmn, Modifier::B):
    case code(Opcode::Jmn, Modifier::AB):
      if (bB != 0) nextPc = addrA;
      break;
    case code(Opcode::Jmn, Modifier::F):
    case code(Opcode::Jmn, Modifier::X):
    case code(Opcode::Jmn, Modifier::I):
      if (bA != 0 || bB != 0) nextPc = addrA;
      break;

    // The decremented cell is written in core; the test uses the register copy.
    case code(Opcode::Djn, Modifier::A):
    case code(Opcode::Djn, Modifier::BA):
      target.a = target.a == 0 ? m - 1 : target.a - 1;
      if (bA != 1) nextPc = addrA;
      break;
    case code(Opcode::Djn, Modifier::B):
    case code(Opcode::Djn, Modifier::AB):
      target.b = target.b == 0 ? m - 1 : target.b - 1;
      if (bB != 1) nextPc = addrA;
      break;
    case code(Opcode::Djn, Modifier::F):
    case code(Opcode::Djn, Modifier::X):
    case code(Opcode::Djn, Modifier::I):
      target.b = target.b == 0 ? m - 1 : target.b - 1;
      target.a = target.a == 0 ? m - 1 : target.a - 1;
      if (bA != 1 || bB != 1) nextPc = addrA;
      break;

    case code(Opcode::Cmp, Modifier::A):
    case code(Opcode::Seq, Modifier::A):
      if (bA == aA) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::B):
    case code(Opcode::Seq, Modifier::B):
      if (bB == aB) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::AB):
    case code(Opcode::Seq, Modifier::AB):
      if (bB == aA) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::BA):
    case code(Opcode::Seq, Modifier::BA):
      if (bA == aB) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::F):
    case code(Opcode::Seq, Modifier::F):
      if (bA == aA && bB == aB) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::X):
    case code(Opcode::Seq, Modifier::X):
      if (bB == aA && bA == aB) nextPc = skipPc;
      break;
    case code(Opcode::Cmp, Modifier::I):
    case code(Opcode::Seq, Modifier::I): {
      const Instruction& x = core[addrA];
      const Instruction& y = core[addrB];
      if (x.op == y.op && x.mod == y.mod && x.aMode == y.aMode && x.bMode == y.bMode && bA == aA && bB == aB)
        nextPc = skipPc;
      break;
    }

    case code(Opcode::Sne, Modifier::A):
      if (bA != aA) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::B):
      if (bB != aB) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::AB):
      if (bB != aA) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::BA):
      if (bA != aB) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::F):
      if (bA != aA || bB != aB) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::X):
      if (bB != aA || bA != aB) nextPc = skipPc;
      break;
    case code(Opcode::Sne, Modifier::I): {
      const Instruction& x = core[addrA];
      const Instruction& y = core[addrB];
      if (x.op != y.op || x.mod != y.mod || x.aMode != y.aMode || x.bMode != y.bMode || bA != aA || bB != aB)
        nextPc = skipPc;
      break;
    }

    case code(Opcode::Slt, Modifier::A):
      if (aA < bA) nextPc = skipPc;
      break;
    case code(Opcode::Slt, Modifier::B):
      if (aB < bB) nextPc = skipPc;
      break;
    case code(Opcode::Slt, Modifier::AB):
      if (aA < bB) nextPc = skipPc;
      break;
    case code(Opcode::Slt, Modifier::BA):
      if (aB < bA) nextPc = skipPc;
      break;
    case code(Opcode::Slt, Modifier::F):
    case code(Opcode::Slt, Modifier::I):
      if (aA < bA && aB < bB) nextPc = skipPc;
      break;
    case code(Opcode::Slt, Modifier::X):
      if (aA < bB && aB < bA) nextPc = skipPc;
      break;

    case code(Opcode::Jmp, Modifier::A):
    case code(Opcode::Jmp, Modifier::B):
    case code(Opcode::Jmp, Modifier::AB):
    case code(Opcode::Jmp, Modifier::BA):
    case code(Opcode::Jmp, Modifier::F):
    case code(Opcode::Jmp, Modifier::X):
    case code(Opcode::Jmp, Modifier::I): nextPc = addrA; break;

    // The following instruction is queued first; the new process only while room remains.
    case code(Opcode::Spl, Modifier::A):
    case code(Opcode::Spl, Modifier::B):
    case code(Opcode::Spl, Modifier::AB):
    case code(Opcode::Spl, Modifier::BA):
    case code(Opcode::Spl, Modifier::F):
    case code(Opcode::Spl, Modifier::X):
    case code(Opcode::Spl, Modifier::I):
      push(q, nextPc);
      if (q.count < h.maxProcesses) push(q, addrA);
      return advance(h);

    case code(Opcode::Nop, Modifier::A):
    case code(Opcode::Nop, Modifier::B):
    case code(Opcode::Nop, Modifier::AB):
    case code(Opcode::Nop, Modifier::BA):
    case code(Opcode::Nop, Modifier::F):
    case code(Opcode::Nop, Modifier::X):
    case code(Opcode::Nop, Modifier::I): break;

    case code(Opcode::Ldp, Modifier::A): target.a = readPspace(h.current, aA); break;
    case code(Opcode::Ldp, Modifier::B):
    case code(Opcode::Ldp, Modifier::F):
    case code(Opcode::Ldp, Modifier::X):
    case code(Opcode::Ldp, Modifier::I): target.b = readPspace(h.current, aB); break;
    case code(Opcode::Ldp, Modifier::AB): target.b = readPspace(h.current, aA); break;
    case code(Opcode::Ldp, Modifier::BA): target.a = readPspace(h.current, aB); break;

    case code(Opcode::Stp, Modifier::A): writePspace(h.current, bA, aA); break;
    case code(Opcode::Stp, Modifier::B):
    case code(Opcode::Stp, Modifier::F):
    case code(Opcode::Stp, Modifier::X):
    case code(Opcode::Stp, Modifier::I): writePspace(h.current, bB, aB); break;
    case code(Opcode::Stp, Modifier::AB): writePspace(h.current, bB, aA); break;
    case code(Opcode::Stp, Modifier::BA): writePspace(h.current, bA, aB); break;

    default:  // DAT with any modifier
      dies = true;
      break;
  }

  if (!dies) {
    push(q, nextPc);
  } else if (q.count == 0) {
    kill(h);
    return !over_;
  }
  return advance(h);
}

inline bool Engine::advance(Hot& h) {
  h.previous = h.current;
  h.current = h.next[h.current];
  if (--h.cycle != 0) return true;
  endRound();
  return false;
}

bool Engine::step() {
  if (over_) return false;
  Hot h = hot();
  const bool more = stepInline(h);
  keep(h);
  return more;
}

// The whole round in one loop over local state, so that nothing the step needs is
// reloaded from the object between instructions.
void Engine::run() {
  if (over_) return;
  Hot h = hot();
  while (stepInline(h)) {
  }
  keep(h);
}

}  // namespace quorvane::mars
