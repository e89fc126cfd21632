// NinjaTrader executions: one fill per execution; the import matches them into trades.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// Turns each execution row into one fill, or into a skipped row with a reason. The score demands
// the six headers a fill is built from; parse then looks up the columns once and checks every row
// for side, numbers, symbol and time in that order. Only rows that pass reach the cost reading,
// and the fills, the skipped rows and the unread costs are joined at the end.
std::optional<bool> action_word(std::string_view text) {
    std::string word = ascii_lower(text);
    if (word == "buy" || word == "buy to cover") return true;
    if (word == "sell" || word == "sell short") return false;
    return std::nullopt;
}

// An unknown or empty word gives an empty direction instead of a refusal, so the row is still kept
// as a fill.
std::string direction_word(std::string_view text) {
    std::string word = ascii_lower(text);
    if (word == "entry") return "in";
    if (word == "exit") return "out";
    return "";
}

class NinjaTrader final : public StatementParser {
public:
    std::string_view id() const override { return "ninjatrader"; }
    std::string_view name() const override { return "NinjaTrader"; }
    std::vector<std::string_view> notes() const override {
        return {"NinjaTrader executions recognised. Fills are matched into trades first in, first out; P&L is "
                "worked out from prices with each contract's point value."};
    }

    float score(const Headers& headers) const override {
        if (fraction(headers, {"Instrument", "Action", "Quantity", "Price", "Time", "E/X"}) < 1.0f) return 0.0f;
        // Optional headers only raise the score above 0.7: three of the seven give 0.7 + 0.3 *
        // 3/7, about 0.83, and all seven give 1.0.
        return 0.7f + 0.3f * fraction(headers, {"ID", "Position", "Order ID", "Commission", "Rate", "Account", "Connection"});
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column instrument = find_column(h, {"Instrument"}), action = find_column(h, {"Action"});
        Column quantity = find_column(h, {"Quantity"}), price = find_column(h, {"Price"});
        Column time = find_column(h, {"Time"}), id = find_column(h, {"ID"});
        Column entry_exit = find_column(h, {"E/X"}), commission = find_column(h, {"Commission"});
        Column account = find_column(h, {"Account"});

        std::vector<Fill> fills;
        fills.reserve(table.rows.size());
        std::vector<SkippedRow> skipped;
        UnreadCosts unread;
        for (const StatementRow& row : table.rows) {
            auto buy = action_word(cell(row, action));
            if (!buy) {
                // Each row is skipped with the first reason that applies, so a row without a side
                // is never reported for its price as well.
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            std::string when = parse_broker_date(cell(row, time), false);
            auto qty = parse_broker_number(cell(row, quantity));
            auto at = parse_broker_number(cell(row, price));
            // Written as a negated comparison so that zero, negative and NaN quantities are all
            // refused; the side comes from the action alone, never from the quantity's sign.
            if (!qty || !at || !(*qty > 0)) {
                skipped.push_back(skip(row, "Quantity or price could not be read"));
                continue;
            }
            std::string_view symbol = cell(row, instrument);
            // The time is tested by the length of the parsed text: an empty result or one under 16
            // characters counts as unreadable.
            if (when.size() < 16 || symbol.empty()) {
                skipped.push_back(skip(row, "No symbol or readable time"));
                continue;
            }
            // The symbol is still a view of the row's cell here, so cost_cell can use it after the
            // fill's own copy has been made; `when` is moved and must not be read after this.
            fills.push_back(make_fill({std::string(cell(row, id)), std::move(when), std::string(symbol), *buy, *qty,
                                       *at, cost_cell(row, commission, "commission", unread, cell(row, account), symbol),
                                       direction_word(cell(row, entry_exit)), std::string(cell(row, account))},
                                      row));
        }
        ParsedStatement parsed = fills_result(std::move(fills), std::move(skipped), broker_zone("local"));
        unread.move_into(parsed);
        return parsed;
    }
};

}  // namespace

const StatementParser& ninjatrader() {
    static const NinjaTrader format;
    return format;
}

}  // namespace quillmark::formats
