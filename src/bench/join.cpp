/*
 * Folds text pieces left to right, adding no separator.
 */
#include "bench/join.h"

#include "support/text.h"

namespace bench {

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string line;
  // With no pieces, the line stays empty.
  for (const std::string_view piece : pieces) line = support::concat_text(line, piece);
  return line;
}

}  // namespace bench
