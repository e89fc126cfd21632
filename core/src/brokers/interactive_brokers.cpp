// Interactive Brokers trade report: one fill per execution, with a warning when a spreadsheet
// program has rewritten the ids in scientific notation.
#include <algorithm>

#include "brokers/date_pattern.h"
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

constexpr std::string_view RESAVED_WARNING =
    "This file was re-saved in Excel. Export it again from IBKR for reliable duplicate detection.";

// Accepts digits and points, then "E+", then digits, as in "1.23E+09". Such text has lost the id's
// last digits, so different executions can end up with the same one.
bool looks_scientific(std::string_view text) {
    std::string upper = ascii_upper(trim_view(text));
    std::size_t at = upper.find("E+");
    // Both sides of "E+" must hold something, or an ordinary code that starts or ends with it
    // would count.
    if (at == std::string::npos || at == 0 || at + 2 == upper.size()) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!is_digit(upper[i]) && upper[i] != '.') return false;
    for (std::size_t i = at + 2; i < upper.size(); ++i)
        if (!is_digit(upper[i])) return false;
    return true;
}

bool usable_id(std::string_view text) { return !text.empty() && !looks_scientific(text); }

// Tries each layout until one fits and gives a single spelling: "20240305;143000" becomes
// "2024-03-05 14:30:00". A date without a time fits none of them.
std::optional<std::string> execution_time(std::string_view text) {
    for (std::string_view pattern : {"%Y%m%d;%H%M%S", "%Y%m%d %H%M%S", "%Y-%m-%d, %H:%M:%S", "%Y-%m-%d %H:%M:%S"})
        if (auto t = dates_in_cells::match(text, pattern)) return dates_in_cells::format_seconds(*t);
    return std::nullopt;
}

// Walks the codes between semicolons. A close ends the search at once and beats an open, so "O;C"
// gives "out" and "P;O" gives "in". Without either code the direction is left empty.
std::string direction_of_codes(std::string_view codes) {
    bool open = false;
    while (true) {
        std::size_t semicolon = codes.find(';');
        std::string code = ascii_upper(trim_view(codes.substr(0, semicolon)));
        if (code == "C") return "out";
        if (code == "O") open = true;
        // The last code has no semicolon after it, so the loop ends here, after that code has been
        // tested.
        if (semicolon == std::string_view::npos) break;
        codes.remove_prefix(semicolon + 1);
    }
    return open ? "in" : "";
}

class InteractiveBrokers final : public StatementParser {
public:
    std::string_view id() const override { return "ibkr"; }
    std::string_view name() const override { return "Interactive Brokers"; }
    std::vector<std::string_view> notes() const override {
        return {"Interactive Brokers trades recognised. Executions are matched into trades first in, first out."};
    }

    // The trade columns are common to many reports, so they do not suffice: some of the names in
    // the first list must be there as well. A t of 0.35 scores 0.95, and from 0.4 on the score is
    // capped at 1.
    float score(const Headers& headers) const override {
        float t = fraction(headers, {"ClientAccountID", "TradeID", "IBExecID", "ExecID", "Conid", "AssetClass",
                                     "IBCommission", "Code", "Multiplier"});
        if (fraction(headers, {"Symbol", "Buy/Sell", "Quantity", "Price", "Date/Time"}) == 1.0f && t >= 0.3f)
            return std::min(0.6f + t, 1.0f);
        return 0.0f;
    }

    ParsedStatement parse(const StatementTable& table) const override {
        const Headers& h = table.headers;
        Column symbol_column = find_column(h, {"Symbol"}), side = find_column(h, {"Buy/Sell"});
        Column quantity = find_column(h, {"Quantity"}), price_column = find_column(h, {"Price", "TradePrice"});
        Column time = find_column(h, {"Date/Time"}), trade_id = find_column(h, {"TradeID"});
        Column exec_id = find_column(h, {"IBExecID", "ExecID"});
        Column commission = find_column(h, {"IBCommission", "Commission"}), codes = find_column(h, {"Code", "Notes/Codes"});
        Column account = find_column(h, {"ClientAccountID", "Account"});

        // Covers more id columns than the fills use, because any rewritten id shows that the file
        // was saved again. Columns the report lacks are left out.
        std::vector<Column> id_columns;
        for (std::string_view name : {"TradeID", "ExecID", "IBExecID", "OrderID", "BrokerageOrderID", "ExtExecID"})
            if (Column c = find_column(h, {name})) id_columns.push_back(c);

        // Looks at all rows before reading starts, so a row that is skipped later still counts
        // towards the warning.
        bool resaved = std::any_of(table.rows.begin(), table.rows.end(), [&](const StatementRow& row) {
            return std::any_of(id_columns.begin(), id_columns.end(), [&](Column c) { return looks_scientific(cell(row, c)); });
        });

        std::vector<Fill> fills;
        fills.reserve(table.rows.size());
        std::vector<SkippedRow> skipped;
        UnreadCosts unread;
        for (const StatementRow& row : table.rows) {
            // A quantity that holds something unreadable skips its row for that; an empty one is 0,
            // which can neither give a side nor be traded.
            const std::string_view quantity_cell = cell(row, quantity);
            const auto read_qty = parse_broker_number(quantity_cell);
            if (!read_qty && !quantity_cell.empty()) {
                skipped.push_back(skip(row, "Quantity could not be read"));
                continue;
            }
            const double qty = read_qty.value_or(0.0);
            std::string side_word = ascii_upper(cell(row, side));
            bool buy;
            // The word decides over the sign of the quantity: "SELL" with 5 and "SELL" with -5 are
            // both sales of 5, since the fill takes the absolute value.
            if (side_word == "BUY" || side_word == "BOT") {
                buy = true;
            } else if (side_word == "SELL" || side_word == "SLD") {
                buy = false;
            } else if (qty != 0) {
                // Without a known word the sign gives the side: -3 is a sale of 3.
                buy = qty > 0;
            } else {
                skipped.push_back(skip(row, "No buy or sell"));
                continue;
            }
            auto price = parse_broker_number(cell(row, price_column));
            // A zero quantity gets this far only when the word gave the side.
            if (qty == 0 || !price) {
                skipped.push_back(skip(row, "Quantity or price could not be read"));
                continue;
            }
            auto when = execution_time(cell(row, time));
            if (!when) {
                skipped.push_back(skip(row, "Time could not be read"));
                continue;
            }
            std::string_view symbol = cell(row, symbol_column);
            if (symbol.empty()) {
                skipped.push_back(skip(row, "No symbol"));
                continue;
            }
            // The trade id is preferred and the execution id steps in when it is empty or
            // rewritten. If neither is usable the id stays empty, as a damaged one could make
            // separate fills look like the same execution.
            std::string_view id = usable_id(cell(row, trade_id)) ? cell(row, trade_id)
                                  : usable_id(cell(row, exec_id)) ? cell(row, exec_id)
                                                                  : std::string_view();
            // Costs are read here, after the last test, so a skipped row adds nothing to unread.
            fills.push_back(make_fill({std::string(id), std::move(*when), std::string(symbol), buy, std::fabs(qty),
                                       *price, cost_cell(row, commission, "commission", unread, cell(row, account), symbol),
                                       direction_of_codes(cell(row, codes)), std::string(cell(row, account))},
                                      row));
        }
        // The times were stored as the report writes them; the zone they belong to is passed along
        // beside them.
        ParsedStatement parsed = fills_result(std::move(fills), std::move(skipped), broker_zone("America/New_York"));
        unread.move_into(parsed);
        // One warning covers the whole file, however many ids were rewritten.
        if (resaved) parsed.warnings.emplace_back(RESAVED_WARNING);
        return parsed;
    }
};

}  // namespace

const StatementParser& interactive_brokers() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the format list can hold its address.
    static const InteractiveBrokers format;
    return format;
}

}  // namespace quillmark::formats
