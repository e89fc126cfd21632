#pragma once
// The record arguments the command layer reads itself: `Rule` of `save_account_rule`,
// `RecapQuery` of `list_recaps` and the import's `CommissionRates`. Each member that is given must have its kind; left-out members keep
// their defaults and members not listed are ignored. `AccountCosts`, `BreakevenRule` and `ManualTrade`
// must be JSON objects and are then read by their core readers.
#include <cstdint>
#include <optional>
#include <string>

#include "handler_helpers.h"
#include "quillmark/account_costs.h"
#include "quillmark/account_rules.h"
#include "quillmark/breakeven.h"
#include "quillmark/dashboard.h"
#include "quillmark/instruments.h"
#include "quillmark/recaps.h"
#include "quillmark/trades.h"

namespace quillmark::desktop {

struct RecapQuery {
    std::optional<std::string> period;  // "all", "daily", "weekly" or "monthly"; the recaps read it
    std::optional<std::string> query;   // search text
    std::uint64_t offset = 0;           // a null is refused
    std::optional<std::uint64_t> limit;  // null or left out: no limit
};

// A member named twice inside the query is refused.
template <>
struct ArgKind<RecapQuery> {
    static constexpr bool REFUSES_REPEATED_MEMBERS = true;
    static std::expected<RecapQuery, std::string> read(const Json& v, std::string_view);
};

// Starts from the default account rule and overwrites the members given; a member named twice, also
// inside a window, is refused as a stored rule's is.
template <>
struct ArgKind<Rule> {
    static constexpr bool REFUSES_REPEATED_MEMBERS = true;
    static std::expected<Rule, std::string> read(const Json& v, std::string_view);
};

// {default, perRoot} or [default, perRoot], read by the import's own reader.
template <>
struct ArgKind<CommissionRates> {
    static std::expected<CommissionRates, std::string> read(const Json& v, std::string_view);
};

// The dashboard's view filter; a member named twice inside it is refused.
template <>
struct ArgKind<DashboardFilter> {
    static constexpr bool REFUSES_REPEATED_MEMBERS = true;
    static std::expected<DashboardFilter, std::string> read(const Json& v, std::string_view) {
        return read_dashboard_filter(v);
    }
};

// A JSON object read by its core reader; `Arg::record` names the kind in the wrong-kind text and the
// reader's failure is the reason.
template <class T, Result<T> (*Read)(const Json&)>
struct CoreRecordKind {
    static std::expected<T, std::string> read(const Json& v, std::string_view record) {
        if (!v.is_object()) return std::unexpected(kind_mismatch(v, fmt::format("struct {}", record)));
        auto value = Read(v);
        if (!value) return std::unexpected(value.error().message());
        return std::move(*value);
    }
};

template <>
struct ArgKind<AccountCosts> : CoreRecordKind<AccountCosts, decode_account_costs> {};
template <>
struct ArgKind<BreakevenRule> : CoreRecordKind<BreakevenRule, decode_breakeven_rule> {};
template <>
struct ArgKind<ManualTrade> : CoreRecordKind<ManualTrade, decode_manual_trade> {};
// A member named twice inside the recap is refused.
template <>
struct ArgKind<Recap> : CoreRecordKind<Recap, decode_recap> {
    static constexpr bool REFUSES_REPEATED_MEMBERS = true;
};

}  // namespace quillmark::desktop
