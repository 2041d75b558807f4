// Command and batch lines are built piece by piece; every piece goes through concat_text, so
// a line that grows past the longest text fails as any text does.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace bench {

std::string join(std::initializer_list<std::string_view> pieces);

}  // namespace bench
