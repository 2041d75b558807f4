// Runs a piece of code under an installed handler and tells which failure code it raised.
#pragma once

#include "support/failure.h"

namespace test {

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
