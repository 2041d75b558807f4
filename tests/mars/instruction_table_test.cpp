// The engine's instruction table: modifiers that share code, and instructions without a
// block of their own, must act exactly as the instruction's own opcode and modifier say.
// Every one of the instructions is stepped once through the engine, on narrow and wide
// cells, in small cores of random cells, and held against the same instruction worked out
// with its own modifier and modes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "engine_blocks.h"
#include "mars.h"

namespace {

using namespace quorvane::mars;
using namespace quorvane::mars::blocks;

constexpr std::uint32_t kCore = 16;
constexpr std::uint32_t kPspace = 4;

Settings tinyCore() {
  Settings s;
  s.coreSize = kCore;
  s.maxProcesses = 8;
  s.maxCycles = 100;
  s.minDistance = 0;
  s.pspaceSize = kPspace;
  s.warriors = 2;
  return s;
}

Instruction decoded(std::size_t insn, std::uint32_t a, std::uint32_t b) {
  return Instruction{opcodeOf(insn), modifierOf(insn), aModeOf(insn), bModeOf(insn), a, b};
}

// One instruction with its own modifier, its modes decoded as it runs: no sharing, no table.
using OwnStep = Next (*)(WideCell*, std::uint64_t, std::uint64_t, std::size_t, const PspaceAccess&);
template <std::size_t... I>
constexpr std::array<OwnStep, sizeof...(I)> ownSteps(std::index_sequence<I...>) {
  return {&executeAnyModes<static_cast<Opcode>(I / kModifierCount), static_cast<Modifier>(I % kModifierCount),
                           WideCell>...};
}
constexpr auto kOwnSteps = ownSteps(std::make_index_sequence<kOpcodeCount * kModifierCount>{});

struct Expected {
  std::vector<Instruction> core;
  std::vector<std::uint32_t> queue;
  std::vector<std::uint32_t> bank;
  std::uint32_t lastResult;  // p-space cell 0
};

Expected ownResult(const std::vector<Instruction>& cells, std::uint32_t pc, const std::vector<std::uint32_t>& bank,
                   const Settings& s, const std::vector<Warrior>& warriors) {
  std::vector<WideCell> core(kCore + 2, WideCell::make(kWrap, 0, 0));
  for (std::uint32_t i = 0; i < kCore; ++i) core[i] = toCell<WideCell>(cells[i]);
  PspaceState pspace(s, warriors);
  pspace.banks[pspace.bankOf[0]] = bank;
  const std::size_t insn = core[pc].insn();
  const Next n = kOwnSteps[opModOf(insn)](core.data(), pc, kCore, 0, PspaceAccess{&pspace, kPspace});
  Expected e;
  for (std::uint32_t i = 0; i < kCore; ++i) e.core.push_back(decoded(core[i].insn(), core[i].a(), core[i].b()));
  if (n.first != kNone) e.queue.push_back(n.first);
  if (n.second != kNone) e.queue.push_back(n.second);
  e.bank = pspace.banks[pspace.bankOf[0]];
  e.lastResult = pspace.lastResult[0];
  return e;
}

class InstructionTable : public ::testing::TestWithParam<CellWidth> {};

TEST_P(InstructionTable, EveryInstructionActsAsItsOwnModifierSays) {
  const Settings s = tinyCore();
  std::mt19937 random(26);
  std::uniform_int_distribution<std::size_t> anyInsn(0, kInsnCount - 1);
  std::uniform_int_distribution<std::uint32_t> field(0, kCore - 1);
  std::uniform_int_distribution<std::uint32_t> value(0, 3);
  Engine engine(s, 2, GetParam());
  int differences = 0;
  for (std::size_t insn = 0; insn < kInsnCount && differences < 5; ++insn) {
    for (int trial = 0; trial < 3; ++trial) {
      // The first warrior's code fills the core; the second has none, and its one process
      // waits while the first one's instruction at pc is stepped.
      const std::uint32_t pc = field(random);
      std::vector<Warrior> warriors(2);
      for (std::uint32_t i = 0; i < kCore; ++i) {
        // Small fields, so that comparisons and divisions by zero go both ways.
        warriors[0].code.push_back(decoded(anyInsn(random), trial == 0 ? value(random) : field(random),
                                           trial == 0 ? value(random) : field(random)));
      }
      warriors[0].code[pc] = decoded(insn, warriors[0].code[pc].a, warriors[0].code[pc].b);
      warriors[0].start = pc;
      std::vector<std::uint32_t> bank(kPspace);
      for (auto& v : bank) v = field(random);

      const Expected expected = ownResult(warriors[0].code, pc, bank, s, warriors);

      PspaceState pspace(s, warriors);
      pspace.banks[pspace.bankOf[0]] = bank;
      const std::vector<std::uint32_t> positions{0, 0};
      engine.load(warriors, positions, 0, &pspace);
      engine.step();
      std::vector<Instruction> core;
      for (std::uint32_t i = 0; i < kCore; ++i) core.push_back(engine.cell(i));

      const Instruction ran = decoded(insn, 0, 0);
      const std::string what = "instruction " + std::to_string(insn) + " (opcode " +
                               std::to_string(static_cast<int>(ran.op)) + ", modifier " +
                               std::to_string(static_cast<int>(ran.mod)) + ", modes " +
                               std::to_string(static_cast<int>(ran.aMode)) + " " +
                               std::to_string(static_cast<int>(ran.bMode)) + ") at " + std::to_string(pc);
      // A round that ends (the process died) writes its result to p-space cell 0.
      const bool sameResult = engine.over() || pspace.lastResult[0] == expected.lastResult;
      const bool same = core == expected.core && engine.queue(0) == expected.queue &&
                        pspace.banks[pspace.bankOf[0]] == expected.bank && sameResult;
      EXPECT_EQ(core, expected.core) << what;
      EXPECT_EQ(engine.queue(0), expected.queue) << what;
      EXPECT_EQ(pspace.banks[pspace.bankOf[0]], expected.bank) << what;
      EXPECT_TRUE(sameResult) << what << ": p-space cell 0 is " << pspace.lastResult[0] << ", not "
                              << expected.lastResult;
      if (!same) ++differences;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothCellWidths, InstructionTable, ::testing::Values(CellWidth::Fitted, CellWidth::Wide),
                         [](const ::testing::TestParamInfo<CellWidth>& info) {
                           return std::string(info.param == CellWidth::Fitted ? "Narrow" : "Wide");
                         });

}  // namespace
