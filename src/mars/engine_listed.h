// The instructions that have blocks of their own in the threaded loops, each named by the
// opcode and modifier whose code it runs (engine_blocks.h) and its two modes, in the cell's
// numbering; every other instruction goes to the decoding block.
//
// The list is what real warriors run, and what warriors not yet seen are likely to. Every
// pair of the shared test warriors (the '94 hill and bench at 8000 cells, the tiny hill at
// 800, the nano hill at 80) played 20 rounds with each step counted by instruction. Listed:
//  - every instruction that took at least one step in 100 000 on one of the three hills;
//  - every B mode beside an A mode where, in a list drawn the same way from half of the
//    warriors, the most steps of the other half went to the decoding block: MOV.I with
//    #, @ and * A operands, DAT with $ and #, DJN.F with #, DJN.A and DJN.B with $, SPL
//    with @ and #, MOV.F with $, JMZ.F with $.
// On the warriors it was drawn from, the decoding block then takes 1 step in 10 000 at the
// most; drawn from half of them, it took 1 to 5 steps in 100 of the other half's, 2 on
// average (blocks for whole opcodes and A modes, 496 instructions, left 0.5 to 2.4 to it).
// A longer list costs compile time, which grows faster than the number of blocks: with
// these 264 the narrow loop takes about 20 s to compile with GCC or clang, with those 496
// 45 s.
//
// QV_OFTEN marks the ones that took at least one step in a thousand on a hill: the loop
// over wide cells and the sanitizer builds have blocks for those alone (QV_SELDOM COLD).
#pragma once

// Turns an instruction's name into a yes or no for the preprocessor. A listed name expands to two
// arguments, a filler and a frequency mark. An unlisted one stays a single identifier, so a macro
// that picks the second argument can tell them apart. The comma is what does it: without it a
// listed name would look like an unlisted one. The mark is expanded only where a name is used, so
// its definition may differ from loop to loop. Lookup is by name, so the order of the lines has no
// effect, but one misspelt part leaves the instruction unlisted without an error.
#define QV_LISTED_Mov_A_Immediate_Direct ~, QV_SELDOM

#define QV_LISTED_Mov_B_Direct_Direct ~, QV_SELDOM

// An immediate operand refers to the instruction itself, so with # on both sides it writes to its
// own cell: MOV.AB #3, #0 becomes MOV.AB #3, #3.
#define QV_LISTED_Mov_AB_Immediate_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_AB_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_AB_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_AB_Direct_Direct ~, QV_SELDOM

// Row filled for all eight B modes. MOV.F copies the two numbers and leaves the target's opcode,
// modifier and modes alone, so it can't share the code of MOV.I, which replaces the whole cell.
#define QV_LISTED_Mov_F_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_Direct ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_BPredec ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_F_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_APredec ~, QV_SELDOM
#define QV_LISTED_Mov_F_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Mov_F_BPredec_APredec ~, QV_SELDOM
#define QV_LISTED_Mov_F_APostinc_BPostinc ~, QV_SELDOM

#define QV_LISTED_Mov_I_Immediate_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_I_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_I_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_Immediate_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_Immediate_BPostinc ~, QV_SELDOM
#define QV_LISTED_Mov_I_Immediate_AIndirect ~, QV_OFTEN
#define QV_LISTED_Mov_I_Immediate_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_Immediate_APostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_I_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_BIndirect ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_AIndirect ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_Direct_APostinc ~, QV_OFTEN
// The @ row is complete, though three of its pairs are common enough to be absent from neither
// loop only as decoded steps; the marks differ by B mode because the pointer updates of <, >, {
// and } are what make a copying loop advance.
#define QV_LISTED_Mov_I_BIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_I_BIndirect_Direct ~, QV_SELDOM
#define QV_LISTED_Mov_I_BIndirect_BIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_BIndirect_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_BIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_BIndirect_AIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_BIndirect_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_BIndirect_APostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPredec_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPredec_BIndirect ~, QV_SELDOM
// Both operands may go through one pointer, and the A operand is finished before the B operand
// starts. MOV.I <5, <5 at address 0, with 3 in the B field of cell 5, reads from 5+2=7 and then
// writes to 5+1=6.
#define QV_LISTED_Mov_I_BPredec_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPredec_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPredec_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPostinc_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPostinc_BPredec ~, QV_SELDOM
// The same pointer stepped upwards: with 3 in the B field of cell 5, MOV.I >5, >5 at address 0
// reads cell 8, writes cell 9 and leaves 5 in the pointer.
#define QV_LISTED_Mov_I_BPostinc_BPostinc ~, QV_SELDOM
#define QV_LISTED_Mov_I_BPostinc_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_BPostinc_APostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_AIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Mov_I_AIndirect_Direct ~, QV_SELDOM
#define QV_LISTED_Mov_I_AIndirect_BIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_AIndirect_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_AIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_AIndirect_AIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_AIndirect_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_AIndirect_APostinc ~, QV_OFTEN
// This row isn't filled out: a # B operand beside { has no line, so that pair goes to the decoding
// block. Mode order matters in a name, as APredec_BPostinc and BPostinc_APredec are different
// instructions with separate lines.
#define QV_LISTED_Mov_I_APredec_Direct ~, QV_OFTEN
#define QV_LISTED_Mov_I_APredec_BIndirect ~, QV_OFTEN
#define QV_LISTED_Mov_I_APredec_BPredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_APredec_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_APredec_AIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_APredec_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_APredec_APostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_APostinc_Direct ~, QV_SELDOM
#define QV_LISTED_Mov_I_APostinc_BPredec ~, QV_SELDOM
#define QV_LISTED_Mov_I_APostinc_BPostinc ~, QV_OFTEN
#define QV_LISTED_Mov_I_APostinc_AIndirect ~, QV_SELDOM
#define QV_LISTED_Mov_I_APostinc_APredec ~, QV_OFTEN
#define QV_LISTED_Mov_I_APostinc_APostinc ~, QV_OFTEN

#define QV_LISTED_Add_A_Immediate_Direct ~, QV_OFTEN

// The instruction adds its A number to its own B number, modulo the core size. At 8000 cells
// ADD.AB #4, #7990 goes to 7994, 7998 and then 2.
#define QV_LISTED_Add_AB_Immediate_Immediate ~, QV_OFTEN
#define QV_LISTED_Add_AB_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Add_AB_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Add_AB_Direct_Immediate ~, QV_OFTEN
#define QV_LISTED_Add_AB_APredec_APostinc ~, QV_OFTEN

#define QV_LISTED_Add_BA_Direct_Direct ~, QV_SELDOM

#define QV_LISTED_Add_F_Immediate_Direct ~, QV_SELDOM
// ADD.F makes two separate sums, A to A and B to B, each reduced on its own with no carry from one
// field to the other.
#define QV_LISTED_Add_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Add_F_Direct_BIndirect ~, QV_OFTEN

// The X forms cross the fields: the source's A number goes to the target's B number and its B
// number to the target's A number.
#define QV_LISTED_Add_X_Direct_Direct ~, QV_SELDOM
#define QV_LISTED_Add_X_BIndirect_APostinc ~, QV_SELDOM

#define QV_LISTED_Sub_A_Immediate_Direct ~, QV_SELDOM

// Differences wrap to stay in the range 0 to core size minus 1: at 8000 cells, 3 minus 5 gives
// 7998.
#define QV_LISTED_Sub_AB_Immediate_Immediate ~, QV_SELDOM
#define QV_LISTED_Sub_AB_Immediate_Direct ~, QV_OFTEN

#define QV_LISTED_Sub_F_Immediate_Direct ~, QV_SELDOM
#define QV_LISTED_Sub_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Sub_F_Direct_BIndirect ~, QV_SELDOM

#define QV_LISTED_Sub_X_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Sub_X_Immediate_BIndirect ~, QV_SELDOM

// Both fields end up with the same product, since each is multiplied by the other. At 8000 cells,
// 200 and 50 give 10000, stored as 2000 in both. A product can reach 7999*7999 = 63984001 before
// it is reduced, far beyond the range of a field.
#define QV_LISTED_Mul_X_Immediate_Immediate ~, QV_SELDOM

// Division has an outcome the operations above lack: a zero divisor ends the process and leaves
// that field of the target unchanged.
#define QV_LISTED_Div_B_Direct_Immediate ~, QV_SELDOM

// Each number is divided by itself, so 6 and 4 both become 1. If just one of them is zero, the
// other is still divided, but the process ends.
#define QV_LISTED_Div_F_Immediate_Immediate ~, QV_SELDOM

#define QV_LISTED_Div_X_BPostinc_BPostinc ~, QV_SELDOM

#define QV_LISTED_Mod_F_Direct_AIndirect ~, QV_SELDOM

// The modifier picks the field to test in the cell the B operand points to; the A operand gives
// the jump address. JMZ.BA tests the same field as JMZ.A, which is why no separate name is needed
// for it.
#define QV_LISTED_Jmz_A_Direct_BPredec ~, QV_SELDOM
#define QV_LISTED_Jmz_A_Direct_AIndirect ~, QV_OFTEN
#define QV_LISTED_Jmz_A_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Jmz_A_BIndirect_Direct ~, QV_SELDOM

#define QV_LISTED_Jmz_B_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Jmz_B_Direct_BIndirect ~, QV_OFTEN
#define QV_LISTED_Jmz_B_BIndirect_BIndirect ~, QV_OFTEN

// Jumps only when both numbers are zero. With # it tests its own cell, including its own jump
// distance: JMZ.F $3, #0 doesn't jump, because its A number is 3.
#define QV_LISTED_Jmz_F_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Jmz_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Jmz_F_Direct_BIndirect ~, QV_OFTEN
#define QV_LISTED_Jmz_F_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Jmz_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Jmz_F_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Jmz_F_Direct_APredec ~, QV_SELDOM
#define QV_LISTED_Jmz_F_Direct_APostinc ~, QV_SELDOM

#define QV_LISTED_Jmn_A_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Jmn_A_APredec_AIndirect ~, QV_SELDOM

#define QV_LISTED_Jmn_B_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Jmn_B_Direct_BIndirect ~, QV_SELDOM

// The opposite of the JMZ.F test: one nonzero number is enough to jump, so fields 0 and 4 jump
// while 0 and 0 fall through.
#define QV_LISTED_Jmn_F_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Jmn_F_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Jmn_F_Direct_APredec ~, QV_SELDOM

// The counter here is the instruction's own A number, which is also its jump distance. The address
// is worked out before the decrement, so DJN.A $3, #0 jumps 3 ahead and leaves 2 for the next
// time.
#define QV_LISTED_Djn_A_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Djn_A_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Djn_A_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_A_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Djn_A_Direct_BPostinc ~, QV_SELDOM
#define QV_LISTED_Djn_A_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_A_Direct_APredec ~, QV_SELDOM
#define QV_LISTED_Djn_A_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Djn_A_BIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Djn_A_AIndirect_Immediate ~, QV_SELDOM

#define QV_LISTED_Djn_B_Immediate_Immediate ~, QV_SELDOM
// The usual loop counter, kept in the instruction's own B number. It is decremented before the
// test, so a count of 50 jumps 49 times and then falls through. A count of 0 wraps to 7999 at 8000
// cells and jumps.
#define QV_LISTED_Djn_B_Direct_Immediate ~, QV_OFTEN
#define QV_LISTED_Djn_B_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Djn_B_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_B_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Djn_B_Direct_BPostinc ~, QV_SELDOM
#define QV_LISTED_Djn_B_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_B_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Djn_B_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Djn_B_BIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Djn_B_BPostinc_Immediate ~, QV_SELDOM
#define QV_LISTED_Djn_B_AIndirect_BPredec ~, QV_SELDOM

// An immediate A operand makes the jump address the instruction itself, so it repeats in place
// until both decremented numbers are zero. With < or { as the B mode, each repeat also moves on to
// another cell.
#define QV_LISTED_Djn_F_Immediate_Immediate ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_Direct ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_BPredec ~, QV_OFTEN
#define QV_LISTED_Djn_F_Immediate_BPostinc ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_AIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_APredec ~, QV_SELDOM
#define QV_LISTED_Djn_F_Immediate_APostinc ~, QV_SELDOM
// Unlike the # row this one has gaps: DJN.F with $ beside #, @ or * has no line and is left to the
// decoding block.
#define QV_LISTED_Djn_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Djn_F_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Djn_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Djn_F_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Djn_F_Direct_APostinc ~, QV_OFTEN
#define QV_LISTED_Djn_F_BIndirect_BIndirect ~, QV_SELDOM
#define QV_LISTED_Djn_F_BIndirect_BPredec ~, QV_OFTEN
#define QV_LISTED_Djn_F_BIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Djn_F_BIndirect_APostinc ~, QV_OFTEN
#define QV_LISTED_Djn_F_BPostinc_APredec ~, QV_SELDOM
#define QV_LISTED_Djn_F_AIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Djn_F_AIndirect_APredec ~, QV_SELDOM
#define QV_LISTED_Djn_F_APredec_APostinc ~, QV_SELDOM

#define QV_LISTED_Cmp_A_APostinc_AIndirect ~, QV_SELDOM

#define QV_LISTED_Cmp_B_Direct_Direct ~, QV_SELDOM

#define QV_LISTED_Cmp_AB_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Cmp_AB_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Cmp_AB_AIndirect_BIndirect ~, QV_SELDOM

// Compares whole cells, opcode, modifier and modes as well as both numbers, and skips one
// instruction if they are equal. From address 7999 of 8000 a skip lands on 1, as the next address
// wraps too.
#define QV_LISTED_Cmp_I_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Cmp_I_BPredec_Direct ~, QV_SELDOM
#define QV_LISTED_Cmp_I_APredec_Direct ~, QV_SELDOM
#define QV_LISTED_Cmp_I_APredec_BPostinc ~, QV_SELDOM

// The comparison is strict and unsigned. At 8000 cells -1 is stored as 7999, so SLT.A #10 skips
// over a target holding -1, and does not skip for one holding 10.
#define QV_LISTED_Slt_A_Immediate_Direct ~, QV_SELDOM

#define QV_LISTED_Slt_AB_Immediate_Direct ~, QV_SELDOM
#define QV_LISTED_Slt_AB_Immediate_BIndirect ~, QV_SELDOM

// SPL, DAT, JMP and NOP ignore their modifier, so .F stands for all of them. With # the new
// process starts on the SPL itself, queued after the one that goes on to the next instruction; if
// the warrior has no room for another process, only the latter is queued.
#define QV_LISTED_Spl_F_Immediate_Immediate ~, QV_OFTEN
#define QV_LISTED_Spl_F_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Spl_F_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_Immediate_BPredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_Immediate_BPostinc ~, QV_OFTEN
#define QV_LISTED_Spl_F_Immediate_AIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_Immediate_APredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_Immediate_APostinc ~, QV_OFTEN
// The B operand plays no part in where the new process starts, but its mode is still evaluated.
// That is why the $ row has a line for each B mode: < and > change a pointer in the core, while #
// and $ change nothing.
#define QV_LISTED_Spl_F_Direct_Immediate ~, QV_OFTEN
#define QV_LISTED_Spl_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Spl_F_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Spl_F_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Spl_F_BIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Spl_F_BIndirect_Direct ~, QV_OFTEN
#define QV_LISTED_Spl_F_BIndirect_BIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_BIndirect_BPredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_BIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Spl_F_BIndirect_AIndirect ~, QV_SELDOM
#define QV_LISTED_Spl_F_BIndirect_APredec ~, QV_OFTEN
#define QV_LISTED_Spl_F_BIndirect_APostinc ~, QV_OFTEN
#define QV_LISTED_Spl_F_AIndirect_Immediate ~, QV_SELDOM
#define QV_LISTED_Spl_F_AIndirect_Direct ~, QV_OFTEN
#define QV_LISTED_Spl_F_AIndirect_BPredec ~, QV_SELDOM
#define QV_LISTED_Spl_F_AIndirect_APredec ~, QV_SELDOM
#define QV_LISTED_Spl_F_AIndirect_APostinc ~, QV_SELDOM
#define QV_LISTED_Spl_F_APredec_BPostinc ~, QV_SELDOM
#define QV_LISTED_Spl_F_APredec_APredec ~, QV_SELDOM
#define QV_LISTED_Spl_F_APredec_APostinc ~, QV_OFTEN

// The process ends here, whatever the modes.
#define QV_LISTED_Dat_F_Immediate_Immediate ~, QV_OFTEN
#define QV_LISTED_Dat_F_Immediate_Direct ~, QV_OFTEN
#define QV_LISTED_Dat_F_Immediate_BIndirect ~, QV_SELDOM
#define QV_LISTED_Dat_F_Immediate_BPredec ~, QV_SELDOM
#define QV_LISTED_Dat_F_Immediate_BPostinc ~, QV_SELDOM
#define QV_LISTED_Dat_F_Immediate_AIndirect ~, QV_SELDOM
#define QV_LISTED_Dat_F_Immediate_APredec ~, QV_OFTEN
#define QV_LISTED_Dat_F_Immediate_APostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Dat_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Dat_F_Direct_BIndirect ~, QV_SELDOM
#define QV_LISTED_Dat_F_Direct_BPredec ~, QV_SELDOM
#define QV_LISTED_Dat_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_Direct_AIndirect ~, QV_OFTEN
#define QV_LISTED_Dat_F_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Dat_F_Direct_APostinc ~, QV_SELDOM
#define QV_LISTED_Dat_F_BPredec_Immediate ~, QV_OFTEN
#define QV_LISTED_Dat_F_BPredec_Direct ~, QV_OFTEN
// Ending the process doesn't cancel the operands' side effects: DAT <5, <6 still lowers the B
// numbers of the cells 5 and 6 ahead. The pairs with stepping modes therefore can't share the
// block of DAT #, #.
#define QV_LISTED_Dat_F_BPredec_BPredec ~, QV_OFTEN
#define QV_LISTED_Dat_F_BPredec_BPostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_BPostinc_Direct ~, QV_OFTEN
#define QV_LISTED_Dat_F_BPostinc_BPostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_BPostinc_APostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_APredec_Immediate ~, QV_SELDOM
#define QV_LISTED_Dat_F_APredec_Direct ~, QV_OFTEN
#define QV_LISTED_Dat_F_APredec_BPostinc ~, QV_OFTEN
#define QV_LISTED_Dat_F_APredec_APredec ~, QV_SELDOM
#define QV_LISTED_Dat_F_APostinc_BPostinc ~, QV_SELDOM

// The jump goes back to the instruction itself, while > raises a pointer by one on each pass.
#define QV_LISTED_Jmp_F_Immediate_BPostinc ~, QV_SELDOM
#define QV_LISTED_Jmp_F_Direct_Immediate ~, QV_SELDOM
#define QV_LISTED_Jmp_F_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Jmp_F_Direct_BPredec ~, QV_OFTEN
#define QV_LISTED_Jmp_F_Direct_BPostinc ~, QV_OFTEN
#define QV_LISTED_Jmp_F_Direct_APredec ~, QV_OFTEN
#define QV_LISTED_Jmp_F_Direct_APostinc ~, QV_OFTEN
#define QV_LISTED_Jmp_F_BIndirect_Direct ~, QV_SELDOM
#define QV_LISTED_Jmp_F_BIndirect_BPredec ~, QV_OFTEN
#define QV_LISTED_Jmp_F_BIndirect_BPostinc ~, QV_OFTEN
#define QV_LISTED_Jmp_F_BPostinc_Direct ~, QV_SELDOM

#define QV_LISTED_Sne_B_BPostinc_BPostinc ~, QV_SELDOM

#define QV_LISTED_Sne_F_Direct_Immediate ~, QV_SELDOM
// SNE.F skips when either pair of numbers differs, and both pointers move on whether it skips or
// not, so a loop around it compares two stretches of the core cell by cell.
#define QV_LISTED_Sne_F_BPostinc_BPostinc ~, QV_OFTEN

#define QV_LISTED_Sne_X_Direct_Direct ~, QV_SELDOM
#define QV_LISTED_Sne_X_AIndirect_BIndirect ~, QV_SELDOM

#define QV_LISTED_Sne_I_Direct_Direct ~, QV_OFTEN
#define QV_LISTED_Sne_I_Direct_AIndirect ~, QV_SELDOM
#define QV_LISTED_Sne_I_BIndirect_AIndirect ~, QV_SELDOM
#define QV_LISTED_Sne_I_AIndirect_BIndirect ~, QV_SELDOM
#define QV_LISTED_Sne_I_APostinc_Direct ~, QV_SELDOM

// With $ on both sides it has no effect but to take a step; the pairs below also step their
// pointers, so they need code of their own.
#define QV_LISTED_Nop_F_Direct_Direct ~, QV_SELDOM
#define QV_LISTED_Nop_F_BPredec_APostinc ~, QV_SELDOM
#define QV_LISTED_Nop_F_APredec_BPredec ~, QV_SELDOM
#define QV_LISTED_Nop_F_APostinc_Direct ~, QV_SELDOM
#define QV_LISTED_Nop_F_APostinc_BPostinc ~, QV_SELDOM
#define QV_LISTED_Nop_F_APostinc_APostinc ~, QV_SELDOM

// LDP reads the warrior's private storage, which lasts from round to round, instead of the core.
// The source field is an index, reduced modulo the size of that storage, and the value read goes
// to the target field.
#define QV_LISTED_Ldp_B_APostinc_Direct ~, QV_SELDOM

#define QV_LISTED_Ldp_AB_Direct_BIndirect ~, QV_SELDOM

#define QV_LISTED_Stp_A_BIndirect_BPredec ~, QV_SELDOM

// STP turns the direction around: the source field is the value and the target field the index, so
// STP.AB #1, #2 stores 1 at index 2 and leaves the core unchanged.
#define QV_LISTED_Stp_AB_Immediate_Immediate ~, QV_SELDOM
