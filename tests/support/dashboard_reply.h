#pragma once
// The dashboard reply as the page reads it: its text, parsed.
#include <optional>
#include <string>

#include "quillmark/dashboard.h"

namespace quillmark::testing {

inline Result<Json> parsed_dashboard_reply(Database& db, const std::optional<std::string>& account_id,
                                           const std::optional<DashboardFilter>& filter, NaiveDateTime now) {
    auto text = dashboard_reply_text(db, account_id, filter, now);
    if (!text) return std::unexpected(text.error());
    return parse_json(*text);
}

}  // namespace quillmark::testing
