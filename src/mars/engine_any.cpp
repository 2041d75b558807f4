// The decoding block's step: an instruction whose modes have no block of their own.
#include "engine_blocks.h"

namespace quorvane::mars::blocks {

template <typename C>
[[gnu::noinline]] Next executeAny(C* core, std::uint64_t pc, std::uint64_t m, std::size_t warrior,
                                  const PspaceAccess& pspace) {
  const std::uint32_t insn = loadCell(core, pc).insn();
  switch (kCodeOf[opModOf(insn)]) {
    QV_CODES(QV_ANY_CASE)
    default: return Next{kNone, kNone};
  }
}

template <typename C>
void anyStep(AnyStep<C>* s) {
  s->next = executeAny(s->core, s->pc, s->m, s->warrior, *s->pspace);
}
template void anyStep<Cell>(AnyStep<Cell>*);
template void anyStep<WideCell>(AnyStep<WideCell>*);

}  // namespace quorvane::mars::blocks
