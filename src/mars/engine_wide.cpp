// The threaded loop over wide cells.
#include "engine_blocks.h"

namespace quorvane::mars {

using namespace blocks;

QV_SECTION;
// Cores past 65536 cells run the same loop on wide cells with the smaller set of blocks,
// so that the second copy costs little to compile.
#undef QV_EVERY
#undef QV_SOME
#define QV_EVERY NEAR
#define QV_SOME NONE
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"  // the blocks' addresses: labels as values
#define QV_LOOP advanceWide
#define QV_CELL WideCell
#include "engine.inc"
#pragma GCC diagnostic pop

}  // namespace quorvane::mars
