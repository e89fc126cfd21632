#pragma once
// The dashboard reply in two parts, for a page that draws before every trade has arrived. The summary
// is the whole reply with the members that carry every trade of the view written as null:
// `dailyTrades`, the charts' `tradePnl` and `tradeEquity`, `drawdown.series`, `mistakeCost.points`,
// `strategyDetails` and `strategyPage`. The rows part carries those members. A page holding the rows
// of an earlier data version is sent only the rows and list entries that differ from what it holds.
#include <cstdint>
#include <deque>
#include <map>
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
        std::map<std::string, std::vector<std::uint64_t>> lists;       // by the list's path, per entry
    };
    const Sent* find(const std::string& selection, std::int64_t version) const;
    void remember(Sent sent);

    // Keeps the pieces of a rows part after the first, replacing any still held, and answers the first.
    // Each piece handed out is closed with "next": the handle of the piece after it, or null.
    std::string hand_out(std::deque<std::string> pieces);
    // The held piece of that handle, closed as hand_out closes it; none when it is not the one held next
    // (taken already, or replaced by a later part).
    std::optional<std::string> take_piece(std::int64_t handle);

private:
    std::string close_piece(std::string piece);

    std::deque<Sent> sent_;
    std::deque<std::string> pieces_;  // the pieces not yet taken, in order
    std::int64_t front_handle_ = 0;   // the handle of pieces_.front()
    std::int64_t last_handle_ = 0;
};

// One part of the `dashboard` reply. Summary: {"dataVersion", "reply"}. Rows: {"dataVersion", "since",
// "days", "rows", "sections", "lists"}: `days` lists each day of `dailyTrades` in order with the row
// indexes of its rows in order; `rows` holds every row when `since` is null, else only the rows that
// differ from those sent at version `since` (rows of `days` not listed are unchanged). `sections`
// holds `strategyDetails` and `strategyPage` with each of their lists null. `lists` holds every
// per-trade list as {path, length, at, entries}: `path` names where it goes (member names and array
// positions from the top of the reply); with `at` null, `entries` is the whole list, else the list
// held at version `since` cut or grown to `length` with `entries[k]` at position `at[k]`. `since` is
// null whenever the version asked for is not known here. Neither part computes what the other carries.
// With `piece_size`, the rows part comes in pieces of about that many bytes, so that a page never
// reads a large part in one go: the first piece holds `days` and `sections` with the first rows; every
// piece holds "dataVersion", "since", "rows", "lists" and "next", the handle that asks for the piece
// after it (null after the last). A list sent whole then comes as runs of its entries {"path",
// "length", "from", "entries"}, put one after another; patches of a held list come whole. With `held`,
// the summary and the rows parts asked one after the other at one data version read the trades once.
Result<std::string> dashboard_part_text(Database& db, const std::optional<std::string>& account_id,
                                        const std::optional<DashboardFilter>& filter, DashboardPart part,
                                        std::optional<std::int64_t> since, DashboardRowsMemory& memory,
                                        NaiveDateTime now, std::optional<std::size_t> piece_size = std::nullopt,
                                        HeldTrades* held = nullptr);
// The rows piece of a handle that dashboard_part_text answered as "next": {"rows": null, "next": null}
// when that piece is no longer held (a later rows part replaced it), and the page asks again.
Result<std::string> dashboard_rows_piece_text(DashboardRowsMemory& memory, std::int64_t handle);

}  // namespace quillmark
