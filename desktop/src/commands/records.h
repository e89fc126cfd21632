#pragma once
// The record arguments the command layer reads itself: `Rule` of `save_account_rule`,
// `RecapQuery` of `list_recaps` and the import's `CommissionRates`. Each member that is given must have its kind; left-out members keep
// their defaults and members not listed are ignored.
#include <cstdint>
#include <optional>
#include <string>

#include "glue.h"
#include "quillmark/account_rules.h"
#include "quillmark/instruments.h"

namespace quillmark::desktop {

struct RecapQuery {
    std::optional<std::string> period;  // "all", "daily", "weekly" or "monthly"; the recaps read it
    std::optional<std::string> query;   // search text
    std::uint64_t offset = 0;           // a null is refused
    std::optional<std::uint64_t> limit;  // null or left out: no limit
};

template <>
struct ArgKind<RecapQuery> {
    static std::expected<RecapQuery, std::string> read(const Json& v, std::string_view);
};

// Starts from the default account rule and overwrites the members given.
template <>
struct ArgKind<Rule> {
    static std::expected<Rule, std::string> read(const Json& v, std::string_view);
};

// {default, perRoot} or [default, perRoot], read by the import's own reader.
template <>
struct ArgKind<CommissionRates> {
    static std::expected<CommissionRates, std::string> read(const Json& v, std::string_view);
};

}  // namespace quillmark::desktop
