#pragma once
// The dashboard reply in two parts, for a page that draws before every trade has arrived. The summary
// is the whole reply with the members that carry every trade of the view written as null:
// `dailyTrades`, the charts' `tradePnl` and `tradeEquity`, `drawdown.series`, `mistakeCost.points`,
// `strategyDetails` and `strategyPage`. The rows part carries those members. A page holding the rows
// of an earlier data version is sent only the rows and list entries that differ from what it holds.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
        std::map<std::string, int> price_decimals;                     // by symbol, as the rows show them
        std::map<std::string, std::vector<std::uint64_t>> lists;       // by the list's path, per entry
    };
    const Sent* find(const std::string& selection, std::int64_t version) const;
    void remember(Sent sent);

private:
    std::deque<Sent> sent_;
};

// The rows part of a selection worked out on a thread of its own while its summary part is written,
// for the rows request a page sends as soon as the summary is in. One is kept; the next summary part,
// a rows part or `clear` lets it go.
class DashboardRowsAhead {
public:
    struct Work;
    DashboardRowsAhead();
    ~DashboardRowsAhead();
    DashboardRowsAhead(const DashboardRowsAhead&) = delete;
    DashboardRowsAhead& operator=(const DashboardRowsAhead&) = delete;
    // Waits for a part still being worked out, then lets it go (and the trades it holds).
    void clear();
    std::unique_ptr<Work> work;
};

// One part of the `dashboard` reply. Summary: {"dataVersion", "reply"}. Rows: {"dataVersion", "since",
// "days", "rows", "sections", "lists"}: `days` lists each day of `dailyTrades` in order with the row
// indexes of its rows in order; `rows` holds every row when `since` is null, else only the rows that
// differ from those sent at version `since` (rows of `days` not listed are unchanged). `sections`
// holds `strategyDetails` and `strategyPage` with each of their lists null. `lists` holds every
// per-trade list as {path, length, at, entries}: `path` names where it goes (member names and array
// positions from the top of the reply); with `at` null, `entries` is the whole list, else the list
// held at version `since` cut or grown to `length` with `entries[k]` at position `at[k]`; a list sent
// whole with the same entries as a list sent whole before it has `same`, that list's path, in place
// of `entries`. `since` is
// null whenever the version asked for is not known here. Neither part computes what the other carries.
// With `piece_size`, the rows part comes cut into pieces of about that many bytes, one a line in the
// one text, so that a page takes each piece in as it arrives and never reads a large part in one go:
// the first piece holds `days` and `sections` with the first rows; every piece holds "dataVersion",
// "since", "rows", "lists" and "next", the number of the piece after it (null after the last).
// A list sent whole then comes as runs of its entries {"path", "length", "from", "entries"}, put one
// after another; patches of a held list come whole. With `held`, the summary and the rows parts asked
// one after the other at one data version read the trades once. With `ahead`, a summary part starts the
// rows part of its selection since `since` beside it (in pieces of its `piece_size`, if given), and a
// rows part of the same selection, `since`, data version and piece size is answered from it.
Result<std::string> dashboard_part_text(Database& db, const std::optional<std::string>& account_id,
                                        const std::optional<DashboardFilter>& filter, DashboardPart part,
                                        std::optional<std::int64_t> since, DashboardRowsMemory& memory,
                                        NaiveDateTime now, std::optional<std::size_t> piece_size = std::nullopt,
                                        HeldTrades* held = nullptr, DashboardRowsAhead* ahead = nullptr);

}  // namespace quillmark
