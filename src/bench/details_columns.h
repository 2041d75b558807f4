// The columns of the details file, which the run writes and the reader reads back.
#pragma once

#include <cstddef>
#include <string_view>

namespace bench {

// The header line's fields (details_header without its line end); each row has as many
// fields, in this order.
inline constexpr std::string_view details_header_fields =
    "warrior\topponent\twins\tlosses\tties\tpoints\topponent_points\trounds\tcore_size\tsequence\tsimulator";

enum DetailsColumn : std::size_t {
  column_warrior,
  column_opponent,
  column_wins,
  column_losses,
  column_ties,
  column_points,
  column_opponent_points,
  column_rounds,
  column_core_size,
  column_sequence,
  column_simulator,
  details_columns,
};

}  // namespace bench
