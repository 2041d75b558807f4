// Runs a piece of code under the general handler and tells which failure code it raised.
#pragma once

#include "support/failure.h"

namespace test {

// The code the action raised, 0 when it raised none; the handler stays installed afterwards,
// as after a handler that goes on.
template <typename F>
int failure_of(F&& f) {
  support::on_failure(support::Handler::General);
  try {
    f();
  } catch (const support::Failure& failure) {
    support::resume_at();
    return failure.code;
  }
  return 0;
}

}  // namespace test
