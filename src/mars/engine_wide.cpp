// The threaded loop over wide cells.
#include "engine_blocks.h"

namespace quorvane::mars {

using namespace blocks;

QV_SECTION;
// Cores past 65536 cells run the same loop on wide cells with blocks for the often-run
// instructions only, so that the second copy costs little to compile.
#undef QV_SELDOM
#define QV_SELDOM QV_COLD
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"  // the blocks' addresses: labels as values
#define QV_LOOP advanceWide
#define QV_CELL WideCell
#include "engine.inc"
#pragma GCC diagnostic pop

}  // namespace quorvane::mars
