#pragma once
// The dashboard reply in two parts, for a page that draws before every trade has arrived. The summary
// is the whole reply with the members that carry every trade of the view (`dailyTrades`, the charts'
// `tradePnl` and `tradeEquity`) written as null; the rows part carries those members. A page holding
// the rows of an earlier data version is sent only the rows that differ from what it holds.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "quillmark/dashboard.h"

namespace quillmark {

enum class DashboardPart { Summary, Rows };

// What this process lately sent of the dashboard's rows, by selection and data version, so a later
// request is answered with the rows that changed. It holds a fingerprint per row, not the rows.
class DashboardRowsMemory {
public:
    struct Sent {
        std::string selection;
        std::int64_t version = 0;
        std::unordered_map<std::int64_t, std::uint64_t> fingerprints;  // by row index
    };
    struct Prepared {
        std::string selection;
        std::optional<std::int64_t> since;
        std::int64_t version = 0;
        std::string text;
    };
    const Sent* find(const std::string& selection, std::int64_t version) const;
    void remember(Sent sent);
    // The rows part written along with a summary, kept for the request that follows it.
    std::optional<Prepared> prepared;

private:
    std::deque<Sent> sent_;
};

// One part of the `dashboard` reply. Summary: {"dataVersion", "reply"}. Rows: {"dataVersion", "since",
// "days", "rows", "tradePnl", "tradeEquity"}: `days` lists each day of `dailyTrades` in order with the
// row indexes of its rows in order; `rows` holds every row when `since` is null, else only the rows
// that differ from those sent at version `since` (rows of `days` not listed are unchanged). `since`
// is null whenever the version asked for is not known here.
Result<std::string> dashboard_part_text(Database& db, const std::optional<std::string>& account_id,
                                        const std::optional<DashboardFilter>& filter, DashboardPart part,
                                        std::optional<std::int64_t> since, DashboardRowsMemory& memory,
                                        NaiveDateTime now);

}  // namespace quillmark
