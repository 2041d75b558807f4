// The MARS, one instruction at a time: small Redcode programs in, core cells and the
// process queue out. One table row per opcode and modifier, then the addressing modes.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "mars.h"
#include "placement.h"

namespace {

using quorvane::mars::CellWidth;
using quorvane::mars::Engine;
using quorvane::mars::Instruction;
using quorvane::mars::PspaceState;
using quorvane::mars::Settings;
using quorvane::mars::Warrior;

Settings smallCore() {
  Settings s;
  s.coreSize = 8000;
  s.maxProcesses = 8;
  s.maxCycles = 1000;
  s.minDistance = 100;
  s.pspaceSize = 16;
  s.warriors = 1;
  return s;
}

Warrior build(const std::string& source, const Settings& s) {
  return quorvane::mars::assemble(";assert 1\n" + source, "test.red", s);
}

Instruction one(const std::string& text, const Settings& s) { return build(text, s).code.at(0); }

struct Fixture {
  Settings settings;
  std::vector<Warrior> warriors;
  PspaceState pspace;
  Engine engine;

  Fixture(const std::string& source, const Settings& s)
      : settings(s), warriors{build(source, s)}, pspace(s, warriors), engine(s, 1) {
    const std::vector<std::uint32_t> at{0};
    engine.load(warriors, at, 0, &pspace);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.step();
  }
};

// The instruction at 0 works on the A cell at 1 and the B cell at 2; jumps go to 3.
struct OpCase {
  const char* instruction;
  const char* aCell;
  const char* bCell;
  const char* bAfter;  // the cell at 2 afterwards
  std::vector<std::uint32_t> queue;
};

// What a failing case shows for its parameter.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.instruction; }

class Opcodes : public ::testing::TestWithParam<OpCase> {};

TEST_P(Opcodes, ExecuteOneStep) {
  const OpCase& c = GetParam();
  const Settings s = smallCore();
  Fixture run(std::string(c.instruction) + "\n" + c.aCell + "\n" + c.bCell + "\n", s);
  run.steps(1);
  EXPECT_EQ(run.engine.cell(2), one(c.bAfter, s)) << c.instruction;
  EXPECT_EQ(run.engine.queue(0), c.queue) << c.instruction;
}

const char* const A = "nop #3, #2";
const char* const B = "dat #7, #9";

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Opcodes,
    ::testing::Values(
        OpCase{"mov.a $1, $2", A, B, "dat #3, #9", {1}}, OpCase{"mov.b $1, $2", A, B, "dat #7, #2", {1}},
        OpCase{"mov.ab $1, $2", A, B, "dat #7, #3", {1}}, OpCase{"mov.ba $1, $2", A, B, "dat #2, #9", {1}},
        OpCase{"mov.f $1, $2", A, B, "dat #3, #2", {1}}, OpCase{"mov.x $1, $2", A, B, "dat #2, #3", {1}},
        OpCase{"mov.i $1, $2", A, B, "nop #3, #2", {1}},
        OpCase{"add.a $1, $2", A, B, "dat #10, #9", {1}}, OpCase{"add.b $1, $2", A, B, "dat #7, #11", {1}},
        OpCase{"add.ab $1, $2", A, B, "dat #7, #12", {1}}, OpCase{"add.ba $1, $2", A, B, "dat #9, #9", {1}},
        OpCase{"add.f $1, $2", A, B, "dat #10, #11", {1}}, OpCase{"add.x $1, $2", A, B, "dat #9, #12", {1}},
        OpCase{"add.i $1, $2", A, B, "dat #10, #11", {1}},
        OpCase{"sub.a $1, $2", A, B, "dat #4, #9", {1}}, OpCase{"sub.b $1, $2", A, B, "dat #7, #7", {1}},
        OpCase{"sub.ab $1, $2", A, B, "dat #7, #6", {1}}, OpCase{"sub.ba $1, $2", A, B, "dat #5, #9", {1}},
        OpCase{"sub.f $1, $2", A, B, "dat #4, #7", {1}}, OpCase{"sub.x $1, $2", A, B, "dat #5, #6", {1}},
        OpCase{"sub.i $1, $2", A, B, "dat #4, #7", {1}},
        OpCase{"sub.a $1, $2", "nop #9, #0", B, "dat #-2, #9", {1}},
        OpCase{"mul.a $1, $2", A, B, "dat #21, #9", {1}}, OpCase{"mul.b $1, $2", A, B, "dat #7, #18", {1}},
        OpCase{"mul.ab $1, $2", A, B, "dat #7, #27", {1}}, OpCase{"mul.ba $1, $2", A, B, "dat #14, #9", {1}},
        OpCase{"mul.f $1, $2", A, B, "dat #21, #18", {1}}, OpCase{"mul.x $1, $2", A, B, "dat #14, #27", {1}},
        OpCase{"mul.i $1, $2", A, B, "dat #21, #18", {1}},
        OpCase{"mul.a $1, $2", "nop #4000, #0", B, "dat #4000, #9", {1}},
        OpCase{"div.a $1, $2", A, B, "dat #2, #9", {1}}, OpCase{"div.b $1, $2", A, B, "dat #7, #4", {1}},
        OpCase{"div.ab $1, $2", A, B, "dat #7, #3", {1}}, OpCase{"div.ba $1, $2", A, B, "dat #3, #9", {1}},
        OpCase{"div.f $1, $2", A, B, "dat #2, #4", {1}}, OpCase{"div.x $1, $2", A, B, "dat #3, #3", {1}},
        OpCase{"div.i $1, $2", A, B, "dat #2, #4", {1}},
        OpCase{"mod.a $1, $2", A, B, "dat #1, #9", {1}}, OpCase{"mod.b $1, $2", A, B, "dat #7, #1", {1}},
        OpCase{"mod.ab $1, $2", A, B, "dat #7, #0", {1}}, OpCase{"mod.ba $1, $2", A, B, "dat #1, #9", {1}},
        OpCase{"mod.f $1, $2", A, B, "dat #1, #1", {1}}, OpCase{"mod.x $1, $2", A, B, "dat #1, #0", {1}},
        OpCase{"mod.i $1, $2", A, B, "dat #1, #1", {1}}));

// Division by zero kills the process; with two divisions the other one is still done.
INSTANTIATE_TEST_SUITE_P(
    DivideByZero, Opcodes,
    ::testing::Values(OpCase{"div.a $1, $2", "nop #0, #2", B, B, {}}, OpCase{"div.b $1, $2", "nop #3, #0", B, B, {}},
                      OpCase{"div.ab $1, $2", "nop #0, #2", B, B, {}}, OpCase{"div.ba $1, $2", "nop #3, #0", B, B, {}},
                      OpCase{"div.f $1, $2", "nop #0, #2", B, "dat #7, #4", {}},
                      OpCase{"div.f $1, $2", "nop #3, #0", B, "dat #2, #9", {}},
                      OpCase{"div.x $1, $2", "nop #0, #2", B, "dat #3, #9", {}},
                      OpCase{"div.i $1, $2", "nop #0, #0", B, B, {}}, OpCase{"mod.a $1, $2", "nop #0, #2", B, B, {}},
                      OpCase{"mod.b $1, $2", "nop #3, #0", B, B, {}},
                      OpCase{"mod.f $1, $2", "nop #3, #0", B, "dat #1, #9", {}},
                      OpCase{"mod.x $1, $2", "nop #3, #0", B, "dat #7, #0", {}}));

const char* const Z = "dat #0, #9";  // A field zero, B field not
const char* const D = "dat #1, #9";  // for DJN: the A field reaches zero

INSTANTIATE_TEST_SUITE_P(
    Jumps, Opcodes,
    ::testing::Values(
        OpCase{"jmz.a $3, $2", A, Z, Z, {3}}, OpCase{"jmz.b $3, $2", A, Z, Z, {1}},
        OpCase{"jmz.ab $3, $2", A, Z, Z, {1}}, OpCase{"jmz.ba $3, $2", A, Z, Z, {3}},
        OpCase{"jmz.f $3, $2", A, Z, Z, {1}}, OpCase{"jmz.x $3, $2", A, Z, Z, {1}},
        OpCase{"jmz.i $3, $2", A, Z, Z, {1}}, OpCase{"jmz.f $3, $2", A, "dat #0, #0", "dat #0, #0", {3}},
        OpCase{"jmn.a $3, $2", A, Z, Z, {1}}, OpCase{"jmn.b $3, $2", A, Z, Z, {3}},
        OpCase{"jmn.ab $3, $2", A, Z, Z, {3}}, OpCase{"jmn.ba $3, $2", A, Z, Z, {1}},
        OpCase{"jmn.f $3, $2", A, Z, Z, {3}}, OpCase{"jmn.x $3, $2", A, Z, Z, {3}},
        OpCase{"jmn.i $3, $2", A, Z, Z, {3}}, OpCase{"jmn.f $3, $2", A, "dat #0, #0", "dat #0, #0", {1}},
        OpCase{"djn.a $3, $2", A, D, "dat #0, #9", {1}}, OpCase{"djn.b $3, $2", A, D, "dat #1, #8", {3}},
        OpCase{"djn.ab $3, $2", A, D, "dat #1, #8", {3}}, OpCase{"djn.ba $3, $2", A, D, "dat #0, #9", {1}},
        OpCase{"djn.f $3, $2", A, D, "dat #0, #8", {3}}, OpCase{"djn.x $3, $2", A, D, "dat #0, #8", {3}},
        OpCase{"djn.i $3, $2", A, D, "dat #0, #8", {3}}, OpCase{"djn.f $3, $2", A, "dat #1, #1", "dat #0, #0", {1}},
        OpCase{"djn.b $3, $2", A, "dat #1, #0", "dat #1, #-1", {3}},
        // One field zero (or reaching it) and the other not, in both orders.
        OpCase{"jmz.f $3, $2", A, "dat #9, #0", "dat #9, #0", {1}},
        OpCase{"jmn.f $3, $2", A, "dat #9, #0", "dat #9, #0", {3}},
        OpCase{"djn.f $3, $2", A, "dat #9, #1", "dat #8, #0", {3}},
        OpCase{"jmp.a $3, $2", A, B, B, {3}}, OpCase{"jmp.b $3, $2", A, B, B, {3}},
        OpCase{"jmp.ab $3, $2", A, B, B, {3}}, OpCase{"jmp.ba $3, $2", A, B, B, {3}},
        OpCase{"jmp.f $3, $2", A, B, B, {3}}, OpCase{"jmp.x $3, $2", A, B, B, {3}},
        OpCase{"jmp.i $3, $2", A, B, B, {3}},
        OpCase{"spl.a $3, $2", A, B, B, {1, 3}}, OpCase{"spl.b $3, $2", A, B, B, {1, 3}},
        OpCase{"spl.ab $3, $2", A, B, B, {1, 3}}, OpCase{"spl.ba $3, $2", A, B, B, {1, 3}},
        OpCase{"spl.f $3, $2", A, B, B, {1, 3}}, OpCase{"spl.x $3, $2", A, B, B, {1, 3}},
        OpCase{"spl.i $3, $2", A, B, B, {1, 3}},
        OpCase{"nop.a $3, $2", A, B, B, {1}}, OpCase{"nop.b $3, $2", A, B, B, {1}},
        OpCase{"nop.ab $3, $2", A, B, B, {1}}, OpCase{"nop.ba $3, $2", A, B, B, {1}},
        OpCase{"nop.f $3, $2", A, B, B, {1}}, OpCase{"nop.x $3, $2", A, B, B, {1}},
        OpCase{"nop.i $3, $2", A, B, B, {1}},
        OpCase{"dat.a $3, $2", A, B, B, {}}, OpCase{"dat.b $3, $2", A, B, B, {}},
        OpCase{"dat.ab $3, $2", A, B, B, {}}, OpCase{"dat.ba $3, $2", A, B, B, {}},
        OpCase{"dat.f $3, $2", A, B, B, {}}, OpCase{"dat.x $3, $2", A, B, B, {}},
        OpCase{"dat.i $3, $2", A, B, B, {}}));

const char* const E = "dat #2, #3";  // against A (3, 2): the crossed fields are equal
const char* const L = "dat #4, #1";  // against A (3, 2): only the A fields are less

INSTANTIATE_TEST_SUITE_P(
    Comparisons, Opcodes,
    ::testing::Values(
        OpCase{"seq.a $1, $2", A, E, E, {1}}, OpCase{"seq.b $1, $2", A, E, E, {1}},
        OpCase{"seq.ab $1, $2", A, E, E, {2}}, OpCase{"seq.ba $1, $2", A, E, E, {2}},
        OpCase{"seq.f $1, $2", A, E, E, {1}}, OpCase{"seq.x $1, $2", A, E, E, {2}},
        OpCase{"seq.i $1, $2", A, "dat #3, #2", "dat #3, #2", {1}}, OpCase{"seq.i $1, $2", A, A, A, {2}},
        OpCase{"seq.f $1, $2", A, "dat #3, #2", "dat #3, #2", {2}},
        OpCase{"cmp.a $1, $2", A, E, E, {1}}, OpCase{"cmp.b $1, $2", A, E, E, {1}},
        OpCase{"cmp.ab $1, $2", A, E, E, {2}}, OpCase{"cmp.ba $1, $2", A, E, E, {2}},
        OpCase{"cmp.f $1, $2", A, E, E, {1}}, OpCase{"cmp.x $1, $2", A, E, E, {2}},
        OpCase{"cmp.i $1, $2", A, A, A, {2}},
        OpCase{"sne.a $1, $2", A, E, E, {2}}, OpCase{"sne.b $1, $2", A, E, E, {2}},
        OpCase{"sne.ab $1, $2", A, E, E, {1}}, OpCase{"sne.ba $1, $2", A, E, E, {1}},
        OpCase{"sne.f $1, $2", A, E, E, {2}}, OpCase{"sne.x $1, $2", A, E, E, {1}},
        OpCase{"sne.i $1, $2", A, "dat #3, #2", "dat #3, #2", {2}}, OpCase{"sne.i $1, $2", A, A, A, {1}},
        OpCase{"slt.a $1, $2", A, L, L, {2}}, OpCase{"slt.b $1, $2", A, L, L, {1}},
        OpCase{"slt.ab $1, $2", A, L, L, {1}}, OpCase{"slt.ba $1, $2", A, L, L, {2}},
        OpCase{"slt.f $1, $2", A, L, L, {1}}, OpCase{"slt.x $1, $2", A, L, L, {1}},
        OpCase{"slt.i $1, $2", A, L, L, {1}}, OpCase{"slt.f $1, $2", A, B, B, {2}},
        OpCase{"slt.x $1, $2", A, B, B, {2}}));

// Programs run for a few steps; the listed cells and the queue are checked afterwards.
struct ModeCase {
  const char* name;
  const char* source;
  int steps;
  std::vector<std::pair<std::uint32_t, const char*>> cells;
  std::vector<std::uint32_t> queue;
};

// What a failing case shows for its parameter.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, LeaveCoreAndQueueAsExpected) {
  const ModeCase& c = GetParam();
  const Settings s = smallCore();
  Fixture run(c.source, s);
  run.steps(c.steps);
  for (const auto& [address, text] : c.cells) EXPECT_EQ(run.engine.cell(address), one(text, s)) << c.name << " @" << address;
  EXPECT_EQ(run.engine.queue(0), c.queue) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Addressing, Modes,
    ::testing::Values(
        ModeCase{"immediate B is the instruction itself", "add.ab #5, #1", 1, {{0, "add.ab #5, #6"}}, {1}},
        ModeCase{"B-indirect", "mov.i $2, @1\ndat #0, #2\nnop #4, #4", 1, {{3, "nop #4, #4"}}, {1}},
        ModeCase{"A-indirect", "mov.i $2, *1\ndat #2, #0\nnop #4, #4", 1, {{3, "nop #4, #4"}}, {1}},
        ModeCase{"B predecrement before use", "mov.i $2, <1\ndat #0, #3\nnop #4, #4", 1,
                 {{1, "dat #0, #2"}, {3, "nop #4, #4"}}, {1}},
        ModeCase{"A predecrement before use", "mov.i $2, {1\ndat #3, #0\nnop #4, #4", 1,
                 {{1, "dat #2, #0"}, {3, "nop #4, #4"}}, {1}},
        ModeCase{"B postincrement after use", "mov.i $2, >1\ndat #0, #2\nnop #4, #4", 1,
                 {{1, "dat #0, #3"}, {3, "nop #4, #4"}}, {1}},
        ModeCase{"A postincrement after use", "mov.i $2, }1\ndat #2, #0\nnop #4, #4", 1,
                 {{1, "dat #3, #0"}, {3, "nop #4, #4"}}, {1}},
        ModeCase{"predecrement wraps below zero", "mov.ab #7, <1\ndat #0, #0", 1, {{1, "dat #0, #-1"}, {0, "mov.ab #7, <7"}}, {1}},
        // The A operand is copied before the increments change the cell it came from.
        ModeCase{"operands in register order", "mov.i >1, >1\ndat #0, #0", 1,
                 {{1, "dat #0, #2"}, {2, "dat #0, #0"}}, {1}},
        ModeCase{"A operand copied before B predecrement", "mov.b $1, <1\ndat #0, #9", 1,
                 {{1, "dat #0, #8"}, {9, "dat $0, $9"}}, {1}},
        ModeCase{"postincrement of the executing cell", "jmp >0, #0", 1, {{0, "jmp >0, #1"}}, {0}},
        ModeCase{"imp", "mov 0, 1", 3, {{1, "mov 0, 1"}, {3, "mov 0, 1"}}, {3}},
        // Pointers through the executing cell itself: as fetched, or as the A operand left it.
        ModeCase{"A-indirect through the executing cell", "mov.i #3, *0", 1, {{3, "mov.i #3, *0"}}, {1}},
        ModeCase{"B-indirect through the executing cell", "add.ab #1, @0\njmp -1", 3,
                 {{0, "add.ab #1, @1"}, {1, "jmp -1, 1"}}, {1}},
        ModeCase{"A-indirect through the cell the A operand moved", "mov.i }0, *0", 1,
                 {{0, "mov.i }1, *0"}, {1, "mov.i }0, *0"}}, {1}},
        ModeCase{"split queues the next instruction first", "spl 0\njmp 0", 3, {}, {1, 1, 0}},
        ModeCase{"P-space round trip", "stp.ab #42, #3\nldp.ab #3, $1\ndat 0, 0", 2, {{2, "dat 0, 42"}}, {2}},
        ModeCase{"P-space cell 0 holds the last result", "ldp.ab #0, $1\ndat 0, 0", 1, {{1, "dat 0, 7999"}}, {1}},
        ModeCase{"P-space index wraps at its size", "stp.ab #9, #17\nldp.ab #1, $1\ndat 0, 0", 2,
                 {{2, "dat 0, 9"}}, {2}}));

// With three processes allowed the queue fills on the third step; from then on SPL only
// queues the instruction after it.
TEST(Processes, SplitAtTheLimitOnlyContinues) {
  Settings s = smallCore();
  s.maxProcesses = 3;
  Fixture run("spl 0\njmp -1", s);
  run.steps(3);
  EXPECT_EQ(run.engine.queue(0), (std::vector<std::uint32_t>{0, 1, 0}));
  run.steps(1);
  EXPECT_EQ(run.engine.queue(0), (std::vector<std::uint32_t>{1, 0, 1}));
  run.steps(1);
  EXPECT_EQ(run.engine.queue(0), (std::vector<std::uint32_t>{0, 1, 0}));
}

// Queues start small and grow on demand; growing while the ring has wrapped must keep the
// order. A limit that is no power of two and lies past the first growth shows both.
TEST(Processes, QueuesKeepTheirOrderWhileTheyGrow) {
  Settings s = smallCore();
  s.maxProcesses = 3000;
  s.maxCycles = 100000;
  Fixture run("spl 0\njmp -1", s);
  std::deque<std::uint32_t> model{0};
  for (int i = 0; i < 7000; ++i) {
    const std::uint32_t pc = model.front();
    model.pop_front();
    if (pc == 0) {
      model.push_back(1);
      if (model.size() < s.maxProcesses) model.push_back(0);
    } else {
      model.push_back(0);
    }
    run.steps(1);
    if (i % 997 == 0 || i > 6990) {
      ASSERT_EQ(run.engine.queue(0), std::vector<std::uint32_t>(model.begin(), model.end())) << "after step " << i;
    }
  }
  EXPECT_EQ(model.size(), s.maxProcesses);
}

TEST(Rounds, TheCycleLimitEndsARoundWithSurvivors) {
  Settings s = smallCore();
  s.maxCycles = 5;
  s.warriors = 2;
  const std::vector<Warrior> ws{build("jmp 0", s), build("jmp 0", s)};
  Engine engine(s, 2);
  const std::vector<std::uint32_t> at{0, 4000};
  engine.load(ws, at, 0, nullptr);
  int steps = 0;
  while (engine.step()) ++steps;
  EXPECT_EQ(steps + 1, 10);
  EXPECT_TRUE(engine.alive(0));
  EXPECT_TRUE(engine.alive(1));
  EXPECT_EQ(engine.survivors(), 2u);
}

TEST(Rounds, MovesAlternateAndTheLastSurvivorWins) {
  Settings s = smallCore();
  s.warriors = 2;
  const std::vector<Warrior> ws{build("jmp 0", s), build("nop 0\ndat 0, 0", s)};
  Engine engine(s, 2);
  const std::vector<std::uint32_t> at{0, 4000};
  engine.load(ws, at, 1, nullptr);
  EXPECT_EQ(engine.toMove(), 1u);
  engine.step();
  EXPECT_EQ(engine.toMove(), 0u);
  engine.step();
  EXPECT_TRUE(engine.step() == false);  // the second warrior runs into its DAT
  EXPECT_TRUE(engine.alive(0));
  EXPECT_FALSE(engine.alive(1));
  EXPECT_EQ(engine.survivors(), 1u);
}

// A whole round of two warriors takes its own loop; it must end exactly where stepping one
// instruction at a time ends: same core, queues, deaths, mover and cycles left. The cases
// cover either warrior starting, a death, the cycle limit, queues growing past their first
// capacity while wrapped, queues moved back to the start of the narrow ring (the longer
// rounds), the process limit, and a round continued after a few steps. Pairs of imps
// (SPL 1 ahead of MOV.I #, so that each copy lands on the warrior's next process) meet a
// sweeper that changes the cells ahead of them; the first one's is timed to change each
// copy between its write and its execution.
TEST(Rounds, PlayingARoundWholeEqualsSteppingIt) {
  struct Case {
    const char* first;
    const char* second;
    std::uint32_t maxProcesses;
    std::uint64_t maxCycles;
    std::size_t starter;
    int stepsFirst;
  };
  const Case cases[] = {
      {"jmp 0", "jmp 0", 8, 1001, 0, 0},
      {"jmp 0", "jmp 0", 8, 1001, 1, 3},
      {"jmp 0", "nop 0\ndat 0, 0", 8, 1000, 1, 0},
      {"spl 0\njmp -1", "spl 0\nmov 0, 1", 3000, 20000, 0, 0},
      {"spl 0\njmp -1", "spl 0\nmov 0, 1", 3000, 20000, 1, 7},
      {"spl 0\nmov 0, 1", "spl 2\ndat 0, 0\nspl -2\njmp -3", 2500, 30000, 0, 1},
      {"add #4, 3\nmov 2, @2\njmp -2\ndat 0, 0", "spl 0\nmov 0, 1", 5000, 30000, 1, 0},
      {"spl 1\nspl 1\nmov.i >2, }1\ndiv.x #0, 1", "spl 0, <-10\nmov 1, <-1", 4096, 40000, 0, 0},
      {"spl 1\nmov.i #0, 1", "nop 0\nnop 0\nadd.ab #1, >1\njmp -1, #399", 8, 4000, 0, 0},
      {"spl 1\nmov.i #0, 1", "add.ab #1, <2\njmp -1\ndat 0, 0", 8, 4000, 1, 0},
      {"spl 1\nspl 1\nmov.i #1, *0", "spl 0\nsub.a #3, <2\njmp -1\ndat 0, 0", 64, 6000, 0, 0},
      {"add.ab #1, <2\njmp -1\ndat 0, 0", "spl 1\nspl 1\nmov.i #267, 267", 64, 6000, 1, 0},
  };
  for (const Case& c : cases) {
    Settings s = smallCore();
    s.coreSize = 800;
    s.minDistance = 20;
    s.warriors = 2;
    s.maxProcesses = c.maxProcesses;
    s.maxCycles = c.maxCycles;
    const std::vector<Warrior> ws{build(c.first, s), build(c.second, s)};
    const std::vector<std::uint32_t> at{0, 400};
    PspaceState pStep(s, ws);
    PspaceState pRun(s, ws);
    Engine stepped(s, 2);
    Engine whole(s, 2);
    stepped.load(ws, at, c.starter, &pStep);
    whole.load(ws, at, c.starter, &pRun);
    for (int i = 0; i < c.stepsFirst; ++i) whole.step();
    whole.run();
    while (stepped.step()) {
    }
    const std::string what = std::string(c.first) + " against " + c.second;
    EXPECT_TRUE(whole.over()) << what;
    EXPECT_EQ(whole.deaths(), stepped.deaths()) << what;
    EXPECT_EQ(whole.survivors(), stepped.survivors()) << what;
    EXPECT_EQ(whole.toMove(), stepped.toMove()) << what;
    EXPECT_EQ(whole.cyclesLeft(), stepped.cyclesLeft()) << what;
    EXPECT_EQ(pRun.lastResult, pStep.lastResult) << what;
    for (std::size_t w = 0; w < 2; ++w) EXPECT_EQ(whole.queue(w), stepped.queue(w)) << what << ", warrior " << w;
    for (std::uint32_t a = 0; a < s.coreSize; ++a) {
      ASSERT_EQ(whole.cell(a), stepped.cell(a)) << what << ", cell " << a;
    }
  }
}

// Cores past 65536 cells keep wide cells and run their own copy of the threaded blocks,
// with fewer of them, so that more instructions go through the block that decodes at run
// time. Played on the same small core, the two must leave the same round behind, for
// warriors that between them use every kind of opcode, modifier and mode, rare ones
// included.
TEST(Rounds, WideCellsPlayLikeNarrowOnes) {
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"spl 1\nspl 1\nmov.i >2, }1\ndiv.x #0, 1", "spl 0, <-10\nmov 1, <-1"},
      {"add.ab #7, 2\njmz.f -1, @1\nmov.x @1, *1\nslt.ba #3, 1\njmn.a -4, {-2\nsne.x }1, >2\nseq.ab 1, *2\n"
       "mul.f #3, 2\nmod.ab #5, 2\nnop }1, {2\ndjn.x -10, <3",
       "spl 2, }1\nmov.ba @-1, {2\nsub.x #3, *2\ncmp.f {1, 2\njmp -4, >1\ndiv.ba #0, 1"},
      {"spl @2, }3\nmov.i {1, <2\ndjn.b -1, @-3\njmp *-2, {1", "mov.ab #4, @2\nsub.ba }1, *1\nslt.x #9, {1\njmz.ba -3, }-1"},
      // Tests of both fields where only one of them is zero.
      {"djn.f 0, 1\ndat #3, #1", "jmz.f 0, 2\njmn.f 0, 1\ndat #9, #0"},
  };
  for (const Case& c : cases) {
    Settings s = smallCore();
    s.coreSize = 800;
    s.minDistance = 20;
    s.warriors = 2;
    s.maxProcesses = 64;
    s.maxCycles = 8000;
    const std::vector<Warrior> ws{build(c.first, s), build(c.second, s)};
    const std::vector<std::uint32_t> at{0, 400};
    for (std::size_t starter = 0; starter < 2; ++starter) {
      Engine narrow(s, 2);
      Engine wide(s, 2, CellWidth::Wide);
      narrow.load(ws, at, starter, nullptr);
      wide.load(ws, at, starter, nullptr);
      narrow.run();
      wide.run();
      const std::string what = std::string(c.first) + " against " + c.second;
      EXPECT_EQ(narrow.deaths(), wide.deaths()) << what;
      EXPECT_EQ(narrow.cyclesLeft(), wide.cyclesLeft()) << what;
      EXPECT_EQ(narrow.toMove(), wide.toMove()) << what;
      for (std::size_t w = 0; w < 2; ++w) EXPECT_EQ(narrow.queue(w), wide.queue(w)) << what << ", warrior " << w;
      for (std::uint32_t a = 0; a < s.coreSize; ++a) ASSERT_EQ(narrow.cell(a), wide.cell(a)) << what << ", cell " << a;
    }
  }
}

// The narrow cells take two warriors on cores up to 65536 cells with up to 16384
// processes each, in one ring sized for that limit from the start. At both edges, the
// largest core whose fields still fit 16 bits and a process limit that fills the ring,
// a round must end as it does on wide cells.
TEST(Rounds, NarrowCellsHoldTheirLargestCoreAndLimit) {
  struct Case {
    std::uint32_t coreSize;
    std::uint32_t maxProcesses;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {65536, 64, "mov.i $0, $65535\nadd.ab #65533, $-1\nspl $-2, }65000\njmp $-3, <32768",
       "add.f #30001, $2\nmov.i }1, >1\ndjn.b $-2, #65535\ndat 65534, 65535"},
      {8000, 16384, "spl 0, >3\njmp -1, }3", "spl 1, <4\nspl -1, {4\njmp -2"},
  };
  for (const Case& c : cases) {
    Settings s = smallCore();
    s.coreSize = c.coreSize;
    s.minDistance = 100;
    s.warriors = 2;
    s.maxProcesses = c.maxProcesses;
    s.maxCycles = 120000;
    const std::vector<Warrior> ws{build(c.first, s), build(c.second, s)};
    const std::vector<std::uint32_t> at{0, c.coreSize / 2};
    Engine narrow(s, 2);
    Engine wide(s, 2, CellWidth::Wide);
    narrow.load(ws, at, 0, nullptr);
    wide.load(ws, at, 0, nullptr);
    narrow.run();
    wide.run();
    const std::string what = std::string(c.first) + " against " + c.second;
    EXPECT_EQ(narrow.deaths(), wide.deaths()) << what;
    EXPECT_EQ(narrow.cyclesLeft(), wide.cyclesLeft()) << what;
    for (std::size_t w = 0; w < 2; ++w) EXPECT_EQ(narrow.queue(w), wide.queue(w)) << what << ", warrior " << w;
    for (std::uint32_t a = 0; a < s.coreSize; ++a) ASSERT_EQ(narrow.cell(a), wide.cell(a)) << what << ", cell " << a;
    if (c.maxProcesses == 16384) {
      for (std::size_t w = 0; w < 2; ++w) EXPECT_EQ(narrow.queue(w).size(), 16384u) << what << ": the ring filled";
    }
  }
}

// A core too large for 16-bit fields: addresses and fields past 65535 stay exact.
TEST(Rounds, LargeCoresKeepFieldsPast16Bits) {
  Settings s = smallCore();
  s.coreSize = 100000;
  Fixture run("mov.i $0, $70000\nadd.ab #69999, $-1\njmp $69998", s);
  run.steps(3);
  EXPECT_EQ(run.engine.cell(70000), one("mov.i $0, $70000", s));
  EXPECT_EQ(run.engine.cell(0), one("mov.i $0, $139999", s));
  EXPECT_EQ(run.engine.queue(0), (std::vector<std::uint32_t>{70000}));
}

// A long battle on a small core draws some placements more than once, and a battle plays
// each only once. Its tally must still be that of playing every round it drew, on one
// thread and on several. The dwarf's bombs and the imp's trail meet differently from one
// placement and first mover to the next, so some rounds are won and others tied.
TEST(Battles, RepeatedPlacementsCountAsOftenAsDrawn) {
  const Settings s{.coreSize = 80, .maxProcesses = 80, .maxCycles = 800, .maxLength = 5, .minDistance = 5,
                   .rounds = 600, .pspaceSize = quorvane::mars::defaultPspaceSize(80)};
  const std::vector<Warrior> ws{build("add #3, 3\nmov 2, @2\njmp -2\ndat #0, #0", s),
                                build("spl 2\nmov 0, 1\nmov 0, 1", s)};
  quorvane::mars::BattleOptions options;
  options.seeding = quorvane::mars::Seeding::Checksum;

  quorvane::mars::RoundPlanner planner(s, ws, options);
  Engine engine(s, 2);
  std::set<std::pair<std::uint32_t, std::uint32_t>> drawn;
  std::uint64_t wins[2] = {0, 0};
  std::uint64_t ties = 0;
  for (std::uint64_t r = 0; r < s.rounds; ++r) {
    const quorvane::mars::RoundSetup setup = planner.next();
    drawn.insert({setup.positions[1], setup.starter});
    engine.load(ws, setup.positions, setup.starter, nullptr);
    engine.run();
    if (engine.survivors() == 2) ++ties;
    else ++wins[engine.alive(0) ? 0 : 1];
  }
  ASSERT_LT(drawn.size(), s.rounds / 2) << "the placements repeat";
  ASSERT_GT(ties, 0u);
  ASSERT_GT(wins[0] + wins[1], 0u);

  for (const unsigned threads : {1u, 4u}) {
    options.threads = threads;
    const quorvane::mars::BattleResult result = quorvane::mars::Mars(s).fight(ws, options);
    EXPECT_EQ(result.wins(0), wins[0]) << threads << " threads";
    EXPECT_EQ(result.wins(1), wins[1]) << threads << " threads";
    EXPECT_EQ(result.ties(0), ties) << threads << " threads";
    EXPECT_EQ(result.ties(1), ties) << threads << " threads";
  }
}

}  // namespace
