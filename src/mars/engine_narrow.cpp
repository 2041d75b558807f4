// The threaded loop over narrow cells.
#include "engine_blocks.h"

namespace quorvane::mars {

using namespace blocks;

/*
 * The model of one step, in pMARS's order:
 *  - the process at the head of the mover's queue is taken; the number in its cell that
 *    folds opcode, modifier and modes together picks the block of code written for
 *    exactly that combination (execute<>, engine_blocks.h), so nothing is decoded at run
 *    time; an instruction that warriors seldom run has no block and goes to the one
 *    decoding block (engine_any.cpp), which reads its modes as it runs;
 *  - the block copies the instruction and evaluates the A operand: its pointer cell is
 *    decremented before use ({ <) or incremented after (} >), and the A and B fields of the
 *    cell it designates are copied into registers; then the B operand the same way. An
 *    immediate B operand designates the instruction itself, with the fields it had when it
 *    was fetched;
 *  - the opcode works on those registers and writes through the B pointer; the block
 *    queues the address to continue at (none when the process dies: DAT, division by
 *    zero) and, for SPL, the new process, which is queued only while room remains;
 *  - the turn passes to the next living warrior and the cycle count goes down by one.
 * All arithmetic is modulo the core size, with fields kept in [0, core size), so that a
 * compare and a subtraction replace every division.
 *
 * The blocks are threaded: each ends by jumping straight to the block of the next
 * instruction to run, so the processor predicts each jump from the one before, and the
 * queues and the core stay in registers for the whole round. A round of two warriors with
 * both alive, the common case, alternates between two copies of the blocks, one per
 * warrior, so each copy knows its warrior's queue without looking it up; the block of each
 * warrior's next process is looked up one turn ahead, and the heads themselves count the
 * turns (engine.inc).
 * Anything else (more warriors, one step at a time) runs the first copy one step at a time
 * on the mover's queue and passes the turn on outside it.
 *
 * Where things are, in engine_blocks.h: what each opcode does under each modifier is
 * perform<>, and nothing else says it; the operands' modes are operand<>. Which modifiers
 * of an opcode run the same code, and which instructions have blocks of their own, is the
 * opcode's row in QV_INSTRUCTION_SET, the one table from which the preprocessor writes the
 * dispatch tables, the blocks and the decoding step's cases. Adding or changing an opcode
 * is its branch of perform<> and its row; how a block queues its processes and passes the
 * turn is QV_QUEUE and QV_PASS, the same for every block.
 */
QV_SECTION;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"  // the blocks' addresses: labels as values
#define QV_LOOP advanceNarrow
#define QV_CELL Cell
#define QV_NARROW
#include "engine.inc"
#pragma GCC diagnostic pop

}  // namespace quorvane::mars
