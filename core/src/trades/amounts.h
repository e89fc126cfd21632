#pragma once
// The sentences that refuse a trade's net P&L past the amount limit, the same for a trade entered by
// hand and a trade edited.
#include <string_view>

namespace quillmark::trades {

inline constexpr std::string_view NET_PNL_PAST_LIMIT = "Net P&L must be between -10 trillion and 10 trillion";
inline constexpr std::string_view WORKED_OUT_PNL_PAST_LIMIT =
    "The P&L worked out from these prices must be between -10 trillion and 10 trillion";

}  // namespace quillmark::trades
