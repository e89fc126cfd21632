// TopstepX trade list: one finished trade per row, times moved from their stated offset to UTC.
#include <fmt/format.h>

#include "brokers/date_pattern.h"
#include "brokers/formats.h"
#include "brokers/statement.h"
#include "quillmark/instruments.h"

namespace quillmark {

// Splits the text at its last space, checks the offset, and reads the rest as a local date and
// time. "05/01/2024 09:30:00 -05:00" has an offset of -300 minutes, so the time moves 300 minutes
// forward to 14:30 UTC. Anything that does not fit gives no value, and `parse` then skips the row.
std::optional<std::string> topstepx_time_to_utc(std::string_view text) {
    text = trim_view(text);
    // The offset is the last field: a space, a sign, hours, a colon and minutes.
    std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view offset = text.substr(space + 1);
    // The exact length makes the fixed positions used below valid, so this check has to come
    // before any of them is read.
    if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':') return std::nullopt;
    for (std::size_t i : {1u, 2u, 4u, 5u})
        if (!is_digit(offset[i])) return std::nullopt;
    int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
    int minutes = (offset[4] - '0') * 10 + (offset[5] - '0');
    // The largest offset accepted is 23:59 either way.
    if (minutes > 59 || hours * 60 + minutes >= 24 * 60) return std::nullopt;
    auto local = dates_in_cells::match(text.substr(0, space), "%m/%d/%Y %H:%M:%S");
    if (!local) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" is -210, not -180 + 30.
    int offset_minutes = (hours * 60 + minutes) * (offset[0] == '-' ? -1 : 1);
    // UTC is local time less the offset, hence the negated shift.
    return dates_in_cells::format_seconds(dates_in_cells::shift(*local, -offset_minutes));
}

namespace formats {
namespace {

using namespace statement;

// Holds no state of its own: `score` looks only at the headers, and `parse` builds its whole
// result from the table it is given.
class TopstepX final : public StatementParser {
public:
    std::string_view id() const override { return "topstepx"; }
    std::string_view name() const override { return "TopstepX"; }
    std::vector<std::string_view> notes() const override {
        return {"TopstepX trades recognised. Times are UTC in the file; net P&L is the file's P&L less its fees."};
    }

    // Below 0.9 of the ten names the format is ruled out with 0. "TradeDay" is not required, but
    // without it the score is cut by a tenth, so a full match gives 0.9 instead of 1.
    float score(const Headers& headers) const override {
        float f = fraction(headers, {"Id", "ContractName", "EnteredAt", "ExitedAt", "EntryPrice", "ExitPrice", "Fees",
                                     "PnL", "Size", "Type"});
        if (f < 0.9f) return 0.0f;
        return has_header(headers, "TradeDay") ? f : 0.9f * f;
    }

    // Each row either becomes one finished trade or is skipped with the first reason that applies,
    // tested in the order direction, times, numbers. Fees never cause a skip; one that does not
    // read leaves a warning tied to its row.
    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column id = find_column(h, {"Id"}), contract = find_column(h, {"ContractName"});
        Column entered = find_column(h, {"EnteredAt"}), exited = find_column(h, {"ExitedAt"});
        Column entry_price = find_column(h, {"EntryPrice"}), exit_price = find_column(h, {"ExitPrice"});
        Column fees = find_column(h, {"Fees"}), pnl = find_column(h, {"PnL"});
        Column size = find_column(h, {"Size"}), type = find_column(h, {"Type"});

        std::vector<Trade> trades;
        trades.reserve(table.rows.size());
        std::vector<SkippedRow> skipped;
        UnreadCosts unread;
        for (const StatementRow& row : table.rows) {
            // Lower-cased so that "Long" and "LONG" pass the comparison here and the one that sets
            // the side.
            std::string direction = ascii_lower(cell(row, type));
            if (direction != "long" && direction != "short") {
                skipped.push_back(skip(row, "No long or short"));
                continue;
            }
            auto entry_time = topstepx_time_to_utc(cell(row, entered));
            auto exit_time = topstepx_time_to_utc(cell(row, exited));
            if (!entry_time || !exit_time) {
                skipped.push_back(skip(row, "Entry or exit time could not be read"));
                continue;
            }
            auto qty = parse_broker_number(cell(row, size));
            auto entry = parse_broker_number(cell(row, entry_price));
            auto exit = parse_broker_number(cell(row, exit_price));
            auto gross = parse_broker_number(cell(row, pnl));
            // An empty cell must not turn into a price or P&L of 0, so all four numbers have to
            // read.
            if (!qty || !entry || !exit || !gross) {
                skipped.push_back(skip(row, "Size, prices or P&L could not be read"));
                continue;
            }
            // Both views point into the row's own cells, so text the trade keeps has to be copied
            // out, as for `symbol_raw`.
            std::string_view contract_name = cell(row, contract);
            std::string_view trade_id = cell(row, id);
            Trade trade;
            // Direction comes from the Type column alone; a signed size such as -2 is kept as 2.
            trade.qty = std::fabs(*qty);
            trade.entry = entry;
            trade.exit = exit;
            trade.gross_pnl = gross;
            // An empty or missing Fees cell is no fee; one that holds something unreadable leaves the
            // commission unknown rather than a cost of 0.
            trade.commission = cost_cell(row, fees, "fees", unread, "", contract_name);
            // `cost_cell` gives no value both for an empty cell and for an unreadable one, so the
            // cell is looked at again to tell them apart.
            if (!trade.commission && cell(row, fees).empty()) trade.commission = 0.0;
            trade.date = *entry_time;
            trade.entry_time = *entry_time;
            trade.exit_time = *exit_time;
            trade.symbol = position_symbol_key(contract_name);
            trade.symbol_raw = std::string(contract_name);
            trade.side = direction == "long" ? "Long" : "Short";
            trade.currency = "USD";
            // Without an id the trade has no broker ticket; "topstepx:" alone would make every such trade look alike.
            if (!trade_id.empty()) trade.ticket = fmt::format("topstepx:{}", trade_id);
            trade.pnl_source = "broker-gross";
            trades.push_back(std::move(trade));
        }
        // The times were already moved to UTC row by row, so the zone is fixed and does not depend
        // on the broker's default.
        ParsedStatement parsed = trades_result(std::move(trades), std::move(skipped), fixed_zone("UTC"));
        // Comes after the result is built, since the warning indexes are shifted by what its list
        // already holds.
        unread.move_into(parsed);
        return parsed;
    }
};

}  // namespace

const StatementParser& topstepx() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TopstepX format;
    return format;
}

}  // namespace formats
}  // namespace quillmark
