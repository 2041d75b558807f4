// The report viewer: the report, plain or sorted by score, paged by the DOS commands "type",
// "more" and "pause" through a small batch file.
#pragma once

#include <string_view>

namespace view {

// Shows the file a screenful at a time and returns after the key that ends the view.
void view_file(std::string_view name);

// "V" and "S".
void view_report();
void view_sorted_report();

}  // namespace view
