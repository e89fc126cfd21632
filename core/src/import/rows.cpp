// Rows read through the column mapping: one fill per row of a fill file, one trade per row otherwise.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "fills/time_text.h"
#include "import/preview_steps.h"
#include "quillmark/broker_values.h"
#include "quillmark/dates.h"
#include "quillmark/duplicate_keys.h"
#include "quillmark/large_memory.h"
#include "quillmark/control_characters.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// Cash movements of an account statement: no trade, whichever column they stand in for the side.
constexpr std::array<std::string_view, 13> NO_TRADE_WORDS{
    "bonus",    "credit",   "charge", "balance", "deposit", "transfer",           "withdrawal",
    "correction", "dividend", "interest", "fee",  "tax",     "stock distribution"};
// Kinds that statements also write with more words after them ("Dividend (Ordinary)", "Interest on
// cash"): the kind as the first word or words of the text is enough.
constexpr std::array<std::string_view, 8> NO_TRADE_LEADS{"deposit",  "withdrawal", "transfer", "dividend",
                                                         "interest", "fee",        "tax",      "stock distribution"};
// Parts of words, looked for anywhere in the status: "cancel" finds both "canceled" and "cancelled
// by user".
constexpr std::array<std::string_view, 6> NOT_FILLED_WORDS{"cancel", "reject", "working", "pending", "expired", "inactive"};

// An absent column and a row too short for it both read as an empty cell, so callers need no test
// of their own.
std::string_view cell_at(const StatementRow& row, std::optional<std::size_t> column) {
    if (!column || *column >= row.cells.size()) return {};
    return row.cells[*column];
}

// Unlike row_number this gives no warning for a cell that does not read; it serves the quality
// ratings, where such a cell counts as 0.
std::optional<double> number_at(const StatementRow& row, std::optional<std::size_t> column) {
    auto cell = cell_at(row, column);
    if (cell.empty()) return std::nullopt;
    return parse_broker_number(cell);
}

// The number of a cell that is not empty; a cell that holds a figure yet does not read (a letter, a
// second sign or a second mark between its digits) is left out with a word naming it and its row.
std::optional<double> row_number(const StatementRow& row, std::string_view cell, std::string_view name, RowLog& log) {
    if (cell.empty()) return std::nullopt;
    auto value = parse_broker_number(cell);
    // A cell without a figure, such as a lone dash, is taken as blank and passes without a
    // warning.
    if (!value && holds_digit(cell)) {
        log.warnings.push_back(fmt::format("Row {}: the {} could not be read; left out", row.number, name));
        // Goes by the name the caller passes, so these two words must stay the same in the calls
        // below.
        if (name == "commission" || name == "fees") log.unread_cost_rows.push_back(row.number);
    }
    return value;
}

// Tests the first ten characters, the length of 2024-04-13, and leaves the time after them
// unchecked.
bool starts_with_date(std::string_view time) { return time.size() >= 10 && parse_date(time.substr(0, 10)).has_value(); }


// The lower-cased side or action text names a cash movement: one of the no-trade words, or one of the
// leading kinds followed by a space or "(".
bool names_no_trade(std::string_view side) {
    // The words of the first list must be the whole text: "balance" matches, "balance carried"
    // does not.
    if (std::find(NO_TRADE_WORDS.begin(), NO_TRADE_WORDS.end(), side) != NO_TRADE_WORDS.end()) return true;
    return std::any_of(NO_TRADE_LEADS.begin(), NO_TRADE_LEADS.end(), [&](std::string_view kind) {
        // The length test comes first so that the character after the kind exists. "interest on
        // cash" and "dividend (ordinary)" match, while "feeder" does not, as a letter follows
        // "fee".
        return side.size() > kind.size() && side.starts_with(kind) && (side[kind.size()] == ' ' || side[kind.size()] == '(');
    });
}

// The row is no trade or an order that never filled: a warning, and the row is skipped.
bool skip_non_trade(const StatementRow& row, std::string_view side_cell, std::string_view status_cell, RowLog& log) {
    // The side is looked at before the status, so a row that fails both gets one warning and
    // counts once as skipped.
    std::string side = ascii_lower(trim_view(side_cell));
    if (names_no_trade(side)) {
        log.warnings.push_back(fmt::format("Row {}: {} entry skipped (not a trade)", row.number, side));
        ++log.skipped;
        return true;
    }
    std::string status = ascii_lower(trim_view(status_cell));
    for (auto word : NOT_FILLED_WORDS) {
        if (status.find(word) != std::string::npos) {
            log.warnings.push_back(fmt::format("Row {}: {} order skipped (not filled)", row.number, status));
            ++log.skipped;
            return true;
        }
    }
    return false;
}

// Splits at any one of the separator characters, trims the pieces and drops empty ones: "a,, b"
// gives "a" and "b".
std::vector<std::string> split_list(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // The end itself is still a valid start, which gives an empty last piece that is dropped; the
    // step past it then ends the loop. An empty text takes one round and yields nothing.
    while (at <= text.size()) {
        std::size_t end = text.find_first_of(separators, at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = trim_view(text.substr(at, end - at));
        if (!piece.empty()) pieces.emplace_back(piece);
        at = end + 1;
    }
    return pieces;
}

// A negative quantity beside a buy: the row says two things, so it is left for the user to check.
bool skip_contradicting_sign(const StatementRow& row, std::string_view side, std::optional<double> qty, RowLog& log) {
    // A negative quantity beside a sell passes, as the sign and the side agree; so does one with
    // no side, where the sign is read later.
    if (side != "Long" || !qty || !(*qty < 0)) return false;
    log.warnings.push_back(fmt::format("Row {}: negative quantity beside a buy; skipped", row.number));
    ++log.skipped;
    return true;
}

// Two absent columns are not the same column: both must exist and be equal.
bool column_is(std::optional<std::size_t> column, const Json& mapping, std::string_view key) {
    auto mapped = mapped_column(mapping, key);
    return column && mapped && *column == *mapped;
}

}  // namespace

// Turns each row into one fill or into a warning that says why it was skipped. A row must have a
// side, a quantity other than zero, a price, a symbol and a date; costs, swap and profit may be
// missing or unreadable without losing the fill. A file that leaves no fills is an error, unlike
// in read_mapped_trades, which returns an empty list.
Result<std::vector<Fill>> read_mapped_fills(const StatementTable& table, const Json& mapping, bool day_first,
                                            RowLog& log) {
    const auto& h = table.headers;
    auto direction = find_header_by_names(h, {"Direction", "E/X", "Entry/Exit", "Open/Close"});
    // A "Direction" column mapped as the side holds buy or sell, so it must not also be read as in
    // or out.
    if (column_is(direction, mapping, "side")) direction.reset();
    auto status = find_header_by_names(h, {"Status"});
    auto fee = find_header_by_names(h, {"Fee", "Fees"});
    // The same column must not count as commission and again as fees.
    if (column_is(fee, mapping, "commission")) fee.reset();
    auto swap = find_header_by_names(h, {"Swap"});
    auto profit = find_header_by_names(h, {"Profit"});

    // The mapped columns are looked up once, not per row.
    const auto side_column = mapped_column(mapping, "side"), lots_column = mapped_column(mapping, "lots"),
               price_column = mapped_column(mapping, "price"), date_column = mapped_column(mapping, "date"),
               symbol_column = mapped_column(mapping, "symbol"), id_column = mapped_column(mapping, "fillId"),
               account_column = mapped_column(mapping, "account"),
               commission_column = mapped_column(mapping, "commission");
    auto cell = [](const StatementRow& row, const std::optional<std::size_t>& column) -> std::string_view {
        if (!column || *column >= row.cells.size()) return {};
        return row.cells[*column];
    };

    std::vector<Fill> fills;
    fills.reserve(table.rows.size());
    // Has to come after the reserve, which makes the buffer. Each row adds at most one fill, so
    // the list does not outgrow it and move elsewhere.
    advise_large_buffer(fills.data(), fills.capacity() * sizeof(Fill));
    for (const auto& row : table.rows) {
        std::string_view side_cell = cell(row, side_column);
        // Comes before the quantity and price are tested, so a deposit is reported as no trade and
        // not as a row with missing numbers.
        if (skip_non_trade(row, side_cell, cell_at(row, status), log)) continue;

        std::string_view lots_cell = cell(row, lots_column);
        std::optional<double> qty = lots_cell.empty() ? std::nullopt : parse_broker_number(lots_cell);
        std::string side = parse_side(side_cell);
        // Runs while the side is still what the cell said, before a blank one is filled in from
        // the sign.
        if (skip_contradicting_sign(row, side, qty, log)) continue;
        // With a blank side cell the sign decides: 3 is a buy, -3 a sell. A cell that holds some
        // other word is not guessed at; its side stays empty and the row is skipped below.
        if (side.empty() && qty && *qty != 0 && trim_view(side_cell).empty()) side = *qty > 0 ? "Long" : "Short";
        std::string_view price_cell = cell(row, price_column);
        std::optional<double> price = price_cell.empty() ? std::nullopt : parse_broker_number(price_cell);
        // A price of zero or below is accepted; what refuses the row is a price that is missing or
        // does not read.
        if (side.empty() || !qty || *qty == 0 || !price) {
            log.warnings.push_back(fmt::format("Row {}: no buy/sell, quantity or price; skipped", row.number));
            ++log.skipped;
            continue;
        }
        std::string time = parse_broker_date(cell(row, date_column), day_first);
        std::string symbol(trim_view(cell(row, symbol_column)));
        if (symbol.empty() || !starts_with_date(time)) {
            log.warnings.push_back(fmt::format("Row {}: no symbol or readable time; skipped", row.number));
            ++log.skipped;
            continue;
        }
        std::string_view fill_id = trim_view(cell(row, id_column));
        if (auto fault = fill_text_fault(symbol, fill_id)) {
            refuse_row_text(log, row_label(row.number), *fault);
            continue;
        }
        Fill f;
        f.id = std::string(fill_id);
        f.time = std::move(time);
        f.symbol = std::move(symbol);
        f.account = std::string(trim_view(cell(row, account_column)));
        f.buy = side == "Long";
        // The direction is in `buy` from here on, so the quantity is kept as a size: a sell of -3
        // becomes 3.
        f.qty = std::fabs(*qty);
        f.price = *price;
        f.commission = row_number(row, cell(row, commission_column), "commission", log);
        if (fee) f.fees = row_number(row, cell_at(row, fee), "fees", log);
        f.swap = row_number(row, cell_at(row, swap), "swap", log);
        f.profit = row_number(row, cell_at(row, profit), "profit", log);
        f.direction = fill_direction_word(cell_at(row, direction));
        f.label = row_label(row.number);
        // Starts out equal to the quantity, as a row is one whole fill.
        f.fill_qty = f.qty;
        // The broker's own id is the key when there is one. Otherwise the key is made from the
        // fill itself, so this must come after the fields above are set.
        f.key = f.id.empty() ? row_duplicate_key(f) : f.id;
        fills.push_back(std::move(f));
    }
    if (fills.empty())
        return validation_error(nothing_read("fills", log, "Check the time, symbol, side, quantity and price columns."));
    return fills;
}

// Warns about every refused row but remembers the first fault apart, for the message of a file
// that ends up with no rows.
void refuse_row_text(RowLog& log, std::string_view label, std::string_view fault) {
    log.warnings.push_back(fmt::format("{}: {}; skipped", label, fault));
    ++log.skipped;
    if (log.first_text_fault.empty()) log.first_text_fault = fmt::format("{}: {}", label, fault);
}

std::string nothing_read(std::string_view what, const RowLog& log, std::string_view otherwise) {
    if (log.first_text_fault.empty()) return fmt::format("No {} could be read. {}", what, otherwise);
    // The fault has no full stop of its own and gets one here, while `otherwise` brings its own. A
    // result reads "No fills could be read. Row 2: the symbol holds control characters."
    return fmt::format("No {} could be read. {}.", what, log.first_text_fault);
}

std::optional<std::string_view> fill_text_fault(std::string_view symbol, std::string_view fill_id) {
    if (holds_control_character(symbol) || holds_control_character(fill_id))
        return "the symbol or fill id holds control characters";
    // The three bytes are the UTF-8 form of U+FFFD, which stands in for a character that was lost.
    // The symbol is not tested for it, as ids are what tell fills apart.
    if (fill_id.find("\xEF\xBF\xBD") != std::string_view::npos || !is_valid_utf8(fill_id))
        return "the fill id holds characters that could not be read";
    return std::nullopt;
}

namespace {

// The texts a trade row carries from its cells, by the name a warning gives them.
constexpr std::pair<std::string Trade::*, std::string_view> ROW_TEXTS[] = {
    {&Trade::trade_id, "trade id"},   {&Trade::account, "account"},
    {&Trade::symbol_raw, "raw symbol"}, {&Trade::currency, "currency"},
    {&Trade::ticket, "ticket"},         {&Trade::session, "session"},
    {&Trade::pnl_source, "P&L source"}, {&Trade::setup, "setup"},
    {&Trade::notes, "notes"},           {&Trade::emotional_state, "emotional state"},
    {&Trade::thesis, "thesis"},         {&Trade::entry_thesis, "entry thesis"},
    {&Trade::exit_thesis, "exit thesis"}, {&Trade::execution, "execution"},
    {&Trade::screenshot, "screenshot"},
};

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// No stored text holds a NUL character: a cell holding one is left out of its trade, with a warning,
// and the trade itself is kept.
void leave_out_texts_with_nul(Trade& t, std::uint64_t row_number, RowLog& log) {
    auto left_out = [&](std::string_view name) {
        log.warnings.push_back(fmt::format("Row {}: the {} held a NUL character; left out", row_number, name));
    };
    // Goes through the members by pointer, so a new text field of the trade is covered once it is
    // added to ROW_TEXTS. A cleared P&L source counts as empty, and pricing then fills it in.
    for (const auto& [member, name] : ROW_TEXTS) {
        if (!holds_nul(t.*member)) continue;
        (t.*member).clear();
        left_out(name);
    }
    // Lists lose the items that hold a NUL and keep the rest, with one warning per list however
    // many items went.
    for (auto [list, name] : {std::pair{&t.confluences, "confluences"}, std::pair{&t.flags, "flags"}}) {
        if (std::erase_if(*list, [](const std::string& item) { return holds_nul(item); }) > 0) left_out(name);
    }
}

}  // namespace

// Makes one trade per row. A missing symbol, a bad date or an unreadable net is flagged and the
// trade kept; rows skipped are cash movements, unfilled orders, symbols with control characters
// and a buy with a negative quantity. Each trade's label is appended along with it, so with an
// empty `labels` at the start both lists share their positions.
std::vector<Trade> read_mapped_trades(const StatementTable& table, const Json& mapping, bool day_first, RowLog& log,
                                      std::vector<std::string>& labels) {
    const auto& h = table.headers;
    auto date_column = mapped_column(mapping, "date");
    auto entry_time = find_header_by_names(h, {"Entry Time"});
    auto exit_time = find_exit_time_header(h, date_column);
    auto fees_column = mapped_column(mapping, "fees");
    // Fees mapped to the Commission or Swap column would be charged twice, as those columns are
    // read by name as well. The leading test is needed because two absent columns compare equal.
    const bool fees_counted_elsewhere =
        fees_column && (find_header_by_names(h, {"Commission"}) == fees_column || find_header_by_names(h, {"Swap"}) == fees_column);
    auto status = find_header_by_names(h, {"Status", "Order Status"});
    auto named = [&](std::initializer_list<std::string_view> names) { return find_header_by_names(h, names); };
    const auto trade_id = named({"Trade ID"}), multiplier = named({"Multiplier", "Point Value", "Contract Multiplier", "Big Point Value"}),
               account = named({"Account"}), symbol_raw = named({"Symbol Raw"}), currency = named({"Currency", "Ccy"}),
               gross = named({"Gross P&L"}), commission = named({"Commission"}), swap = named({"Swap"}),
               ticket = named({"Ticket"}), session = named({"Session"}), pnl_source = named({"P&L Source"}),
               setup = named({"Setup"}), notes = named({"Notes"}), emotion = named({"Emotional State", "Emotion", "Mood"}),
               thesis = named({"Thesis"}), entry_thesis = named({"Entry Thesis"}), exit_thesis = named({"Exit Thesis"}),
               execution = named({"Execution"}), entry_quality = named({"Entry Quality"}),
               exit_quality = named({"Exit Quality"}), risk = named({"Risk Followed"}), confluences = named({"Confluences"}),
               plan = named({"Plan Followed", "Followed Plan"}), mindset = named({"Mindset"}),
               exit_reason = named({"Exit Reason"}), mistakes = named({"Mistakes"}), flags = named({"Flags"}),
               fills = named({"Fills"}), screenshot = named({"Screenshot"});

    auto mapped_number = [&](const StatementRow& row, std::string_view key, std::string_view name) {
        return row_number(row, mapped_cell(mapping, row, key), name, log);
    };
    auto named_number = [&](const StatementRow& row, std::optional<std::size_t> column, std::string_view name) {
        return row_number(row, cell_at(row, column), name, log);
    };
    auto text = [&](const StatementRow& row, std::optional<std::size_t> column) { return std::string(cell_at(row, column)); };

    // Each row makes at most one trade: the list is sized once, as the fills' is, instead of moving
    // every trade read so far each time it doubles, which on a large file costs more than the reading.
    std::vector<Trade> trades;
    trades.reserve(table.rows.size());
    advise_large_buffer(trades.data(), trades.capacity() * sizeof(Trade));
    for (const auto& row : table.rows) {
        if (skip_non_trade(row, mapped_cell(mapping, row, "side"), cell_at(row, status), log)) continue;
        Trade t;
        t.trade_id = text(row, trade_id);
        t.date = parse_broker_date(mapped_cell(mapping, row, "date"), day_first);
        std::string entry = cell_at(row, entry_time).empty() ? std::string() : parse_broker_date(cell_at(row, entry_time), day_first);
        // A time from the Entry Time column replaces the mapped date; without one, the mapped date
        // serves as the entry time too.
        if (!entry.empty()) t.date = entry;
        t.entry_time = entry.empty() ? t.date : entry;
        if (exit_time) t.exit_time = parse_broker_date(cell_at(row, exit_time), day_first);
        t.symbol = std::string(trim_view(mapped_cell(mapping, row, "symbol")));
        if (holds_control_character(t.symbol)) {
            refuse_row_text(log, row_label(row.number), "the symbol holds control characters");
            continue;
        }
        const std::string_view side_cell = mapped_cell(mapping, row, "side");
        t.side = parse_side(side_cell);
        t.qty = mapped_number(row, "lots", "quantity");
        // Must come before the sign is dropped below, or a buy of -2 would pass as a buy of 2.
        if (skip_contradicting_sign(row, t.side, t.qty, log)) continue;
        // Quantities are sizes; a sell written as a negative quantity is a short when nothing else names the side.
        if (t.qty && *t.qty < 0) {
            // With a blank side, -2 becomes a short of 2. A plain 2 leaves the side empty here,
            // where the fill reader takes it as a buy.
            if (t.side.empty() && trim_view(side_cell).empty()) t.side = "Short";
            t.qty = -*t.qty;
        }
        t.entry = mapped_number(row, "entry", "entry price");
        t.exit = mapped_number(row, "exit", "exit price");
        // An unreadable net is marked for the P&L check below instead.
        if (auto net = mapped_cell(mapping, row, "netPnl"); !net.empty()) t.net_pnl = parse_broker_number(net);
        t.initial_stop = mapped_number(row, "initialStop", "stop");
        t.target = mapped_number(row, "target", "target");
        if (!fees_counted_elsewhere) t.fees = mapped_number(row, "fees", "fees");
        // A multiplier of zero or below is dropped, and pricing then looks up the symbol's point
        // value instead.
        if (auto m = named_number(row, multiplier, "multiplier"); m && *m > 0) t.multiplier = m;
        t.account = text(row, account);
        t.symbol_raw = text(row, symbol_raw);
        t.currency = ascii_lower(trim_view(cell_at(row, currency)));
        // Raises the letters a to z alone; other bytes pass unchanged.
        for (char& c : t.currency)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        t.gross_pnl = named_number(row, gross, "gross P&L");
        t.commission = named_number(row, commission, "commission");
        t.swap = named_number(row, swap, "swap");
        t.ticket = std::string(trim_view(cell_at(row, ticket)));
        t.session = text(row, session);
        t.pnl_source = text(row, pnl_source);
        t.setup = text(row, setup);
        t.notes = text(row, notes);
        t.emotional_state = text(row, emotion);
        t.thesis = text(row, thesis);
        t.entry_thesis = text(row, entry_thesis);
        t.exit_thesis = text(row, exit_thesis);
        t.execution = text(row, execution);
        // Zero stands for no rating, be it a missing column, an empty cell or text that does not
        // read.
        t.entry_quality = number_at(row, entry_quality).value_or(0);
        t.exit_quality = number_at(row, exit_quality).value_or(0);
        std::string risk_text = ascii_lower(cell_at(row, risk));
        // Other text leaves the field unset, which is kept apart from a plain no.
        if (risk_text == "yes" || risk_text == "true") t.risk_followed = true;
        else if (risk_text == "no" || risk_text == "false") t.risk_followed = false;
        // Takes a JSON array of strings or nothing: ["a", "b"] gives two entries, while ["a", 1]
        // gives none, with no warning.
        if (auto parsed = parse_json(cell_at(row, confluences)); parsed && parsed->is_array() &&
            std::all_of(parsed->begin(), parsed->end(), [](const Json& v) { return v.is_string(); }))
            for (const auto& v : *parsed) t.confluences.push_back(v.get<std::string>());
        std::string plan_text = ascii_lower(trim_view(cell_at(row, plan)));
        if (plan_text == "yes" || plan_text == "no" || plan_text == "partly") t.plan_followed = plan_text;
        std::string mindset_text = ascii_lower(trim_view(cell_at(row, mindset)));
        if (mindset_text == "calm" || mindset_text == "tilted" || mindset_text == "hesitant" || mindset_text == "impulsive")
            t.mindset = mindset_text;
        t.exit_reason = find_tag_id(BUILTIN_EXIT_TAGS, trim_view(cell_at(row, exit_reason))).value_or("");
        // A plan followed in full goes with no mistakes, so the cell is ignored then; the plan
        // must therefore be read first. Pieces that match no built-in tag are dropped.
        if (t.plan_followed != "yes")
            for (const auto& piece : split_list(cell_at(row, mistakes), ";,"))
                if (auto id = find_tag_id(BUILTIN_MISTAKE_TAGS, piece)) t.mistakes.push_back(*id);
        // Split at commas alone, unlike the mistakes. Flags from the file act like those set
        // below: an "invalid-broker-net" here keeps pricing from working out a missing net.
        t.flags = split_list(cell_at(row, flags), ",");
        // An empty cell, or no such column, is no valid JSON either: it comes back as the empty text.
        if (std::string_view cell = cell_at(row, fills); cell.empty()) {
            t.fills = std::string();
        } else {
            auto parsed = parse_json(cell);
            // Text that is no JSON is kept as a string; pricing sums paired quantities from an
            // array alone, so it passes such a cell by.
            t.fills = parsed ? *parsed : Json(std::string(cell));
        }
        t.screenshot = text(row, screenshot);

        // Has to follow the reading of all texts and lists above; the flags added after it are
        // fixed words.
        leave_out_texts_with_nul(t, row.number, log);

        std::string_view day = t.entry_time.empty() ? t.date : t.entry_time;
        // The trade is kept with a flag, whereas the fill reader skips a row whose time does not
        // read.
        if (!starts_with_date(day)) t.flags.push_back("invalid-date");
        if (t.symbol.empty()) t.flags.push_back("missing-symbol");
        // Tells a net that did not read from one that was not given: pricing works out the second
        // and leaves the first alone.
        if (!mapped_cell(mapping, row, "netPnl").empty() && !t.net_pnl) t.flags.push_back("invalid-broker-net");
        trades.push_back(std::move(t));
        labels.push_back(row_label(row.number));
    }
    return trades;
}

}  // namespace quillmark
