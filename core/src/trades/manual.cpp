/*
 * Turns a trade typed into a form into one row of the trades table. decode_manual_trade checks
 * only the JSON types and fills a ManualTrade; insert_manual_trade passes that to
 * build_manual_trade, which checks the values and settles the net P&L. The account, currency and
 * identifiers are then added, the row is inserted in a transaction, and the reply is made from the
 * row as read back. Each step returns at its first failure, so a form that fails its checks is
 * refused before anything is written.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quillmark/accounts.h"
#include "quillmark/control_characters.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "trades/amounts.h"
#include "trades/timestamps.h"

namespace quillmark {

namespace {

// The form's date and optional time, written back with two-digit fields.
Result<std::string> manual_date_time(const ManualTrade& form) {
    std::string date_text = trim_unicode(form.date);
    std::size_t pos = 0;
    auto date = trades::parse_calendar_date(date_text, pos);
    // The position left by the parser must be the end of the text, so a date followed by anything
    // else is refused, a time included.
    if (!date || pos != date_text.size()) return validation_error("Enter a valid date");
    std::string time_text = trim_unicode(form.time);
    std::string stamp = trades::format_calendar_date(*date);
    if (time_text.empty()) return stamp;
    auto seconds = trades::parse_time_of_day(time_text);
    if (!seconds) return validation_error("Enter the time as HH:MM");
    // The seconds count from midnight: 34205 gives 34205 / 3600 = 9, 34205 / 60 % 60 = 30 and
    // 34205 % 60 = 5, written as 09:30:05.
    return fmt::format("{} {:02}:{:02}:{:02}", stamp, *seconds / 3600, *seconds / 60 % 60, *seconds % 60);
}

// The trade comes back without an id, batch or currency, which insert_manual_trade fills in.
// Checks run from top to bottom and the first that fails gives the message.
Result<Trade> build_manual_trade(const ManualTrade& form) {
    Trade trade;
    const std::string symbol = trim_unicode(form.symbol);
    if (holds_control_character(symbol)) return validation_error("Symbols cannot hold control characters");
    trade.symbol = to_upper_unicode(symbol);
    if (trade.symbol.empty() || char_count(trade.symbol) > 32) return validation_error("Enter a symbol of up to 32 characters");
    // parse_side gives Long, Short or an empty text. Of single letters it takes only B and S, so a
    // lone L is refused here.
    trade.side = parse_side(form.side);
    if (trade.side.empty()) return validation_error("Choose Long or Short");
    QM_TRY_ASSIGN(stamp, manual_date_time(form));
    // Pointers to the form's own optionals, so that one loop checks all four. An absent value
    // passes: whether it is needed depends on the net P&L below.
    const std::pair<const std::optional<double>*, const char*> positives[] = {
        {&form.qty, "Quantity"}, {&form.entry, "Entry price"}, {&form.exit, "Exit price"}, {&form.multiplier, "Multiplier"}};
    for (const auto& [value, label] : positives) {
        if (*value && !(std::isfinite(**value) && **value > 0))
            return validation_error(fmt::format("{} must be a positive number", label));
        if (*value && !within_amount_limit(**value))
            return validation_error(fmt::format("{} must be a positive number below 10 trillion", label));
    }
    // Zero is allowed for fees, unlike the four amounts above.
    if (form.fees && !(std::isfinite(*form.fees) && *form.fees >= 0)) return validation_error("Fees cannot be negative");
    if (form.fees && !within_amount_limit(*form.fees)) return validation_error("Fees must be below 10 trillion");
    if (form.net_pnl && !std::isfinite(*form.net_pnl)) return validation_error("Net P&L must be a number");
    if (form.net_pnl && !within_amount_limit(*form.net_pnl)) return validation_error(std::string(trades::NET_PNL_PAST_LIMIT));
    if (char_count(form.setup) > 80 || char_count(form.notes) > 2000) return validation_error("Strategy or notes are too long");

    // A multiplier left out counts as 1 and is stored as 1, even when the net P&L was typed.
    double multiplier = form.multiplier.value_or(1.0);
    // A net typed, and one worked out from the prices, are stored to cents rounded once from the exact figure.
    if (form.net_pnl) {
        // A typed net wins over the prices, which are then stored but not used to work out a P&L.
        trade.net_pnl = money_cents(Decimal(*form.net_pnl));
        trade.pnl_source = "manual-net";
    } else {
        if (!form.qty || !form.entry || !form.exit)
            return validation_error("Enter Net P&L, or entry, exit and quantity to calculate it");
        // The side is Long or Short by now, so the last argument is true exactly for a short. A
        // long from 100 to 102.5 with quantity 4, multiplier 1 and fees 1.20 makes 10 gross and
        // 8.80 net.
        const auto gross = trades::gross_of_prices(*form.entry, *form.exit, *form.qty, multiplier, trade.side != "Long");
        const auto net = gross ? trades::net_less_costs(*gross, std::nullopt, form.fees, std::nullopt) : std::nullopt;
        // A figure that could not be worked out becomes NaN instead of staying absent, because the
        // limit check below dereferences net_pnl on both paths.
        trade.net_pnl = net ? money_cents(*net) : std::numeric_limits<double>::quiet_NaN();
        trade.pnl_source = "manual-calculated";
    }
    // Amounts below the limit can still multiply past it, or round up onto it.
    if (!within_amount_limit(*trade.net_pnl))
        return validation_error(std::string(form.net_pnl ? trades::NET_PNL_PAST_LIMIT : trades::WORKED_OUT_PNL_PAST_LIMIT));
    // Both members get the same stamp: TradeInserter::insert writes entry_time into the date
    // column whenever it is not empty.
    trade.date = stamp;
    trade.entry_time = stamp;
    trade.symbol_raw = trade.symbol;
    trade.qty = form.qty;
    trade.entry = form.entry;
    trade.exit = form.exit;
    trade.fees = form.fees;
    trade.multiplier = multiplier;
    trade.setup = trim_unicode(form.setup);
    trade.notes = trim_unicode(form.notes);
    trade.account = trim_unicode(form.account);
    return trade;
}

Result<std::optional<double>> form_number(const Json& form, const char* key) {
    auto it = form.find(key);
    // A missing key and an explicit null both mean that nothing was typed.
    if (it == form.end() || it->is_null()) return std::optional<double>{};
    if (!it->is_number()) return fail(CoreError::json(fmt::format("invalid type for `{}`: expected a number or null", key)));
    return std::optional<double>{it->get<double>()};
}

// The symbol's control characters, NUL among them, are refused by its own validation sentence.
Result<std::string> form_text(const Json& form, const char* key) {
    auto it = form.find(key);
    // A missing text reads as empty, but a null is refused, unlike in form_number.
    if (it == form.end()) return std::string();
    if (!it->is_string()) return fail(CoreError::json(fmt::format("invalid type for `{}`: expected a string", key)));
    if (std::string_view(key) != "symbol" && it->get_ref<const std::string&>().find('\0') != std::string::npos)
        return fail(CoreError::json(fmt::format("invalid value for `{}`: expected a string without NUL characters", key)));
    return it->get<std::string>();
}

}  // namespace

Result<ManualTrade> decode_manual_trade(const Json& value) {
    if (!value.is_object()) return fail(CoreError::json("invalid type: expected struct ManualTrade"));
    ManualTrade form;
    // Each key is paired with the member it fills; a key outside the two tables is ignored.
    const std::pair<const char*, std::string ManualTrade::*> texts[] = {
        {"date", &ManualTrade::date},         {"time", &ManualTrade::time},   {"symbol", &ManualTrade::symbol},
        {"side", &ManualTrade::side},         {"currency", &ManualTrade::currency}, {"account", &ManualTrade::account},
        {"setup", &ManualTrade::setup},       {"notes", &ManualTrade::notes}};
    for (const auto& [key, member] : texts) {
        QM_TRY_ASSIGN(text, form_text(value, key));
        form.*member = std::move(text);
    }
    const std::pair<const char*, std::optional<double> ManualTrade::*> numbers[] = {
        {"qty", &ManualTrade::qty},   {"entry", &ManualTrade::entry},   {"exit", &ManualTrade::exit},
        {"fees", &ManualTrade::fees}, {"netPnl", &ManualTrade::net_pnl}, {"multiplier", &ManualTrade::multiplier}};
    for (const auto& [key, member] : numbers) {
        QM_TRY_ASSIGN(number, form_number(value, key));
        form.*member = number;
    }
    return form;
}

Result<Json> insert_manual_trade(Database& db, const ManualTrade& form) {
    QM_TRY_ASSIGN(trade, build_manual_trade(form));

    // The account named must be one: a text that is not would become an account of its own.
    if (!trade.account.empty()) {
        QM_TRY_ASSIGN(exists, account_exists(db, trade.account));
        if (!exists) return validation_error("That account no longer exists. Choose another account.");
    }
    const std::string typed_currency = trim_unicode(form.currency);
    if (!typed_currency.empty()) {
        QM_TRY_ASSIGN(code, currency_code(typed_currency));
        trade.currency = std::move(code);
    }
    // The id is made here, although the inserter would supply one, because the read-back below
    // looks for it.
    trade.trade_id = new_uuid();
    std::string batch_id = "manual-" + new_uuid();

    std::int64_t row_index = 0;
    {
        QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Deferred));
        QM_TRY_ASSIGN(first, read_first_account(db));
        std::string first_id;
        // With no first account, first_id stays empty: a trade that names no account then keeps an
        // empty one, and its currency falls back to USD.
        if (first && first->contains("id") && (*first)["id"].is_string()) first_id = (*first)["id"].get<std::string>();
        Trade stored = clone_trade(trade);
        stored.import_batch = batch_id;
        if (stored.account.empty()) stored.account = first_id;
        // Without a currency typed the trade is in the currency of the account it goes to, the default
        // account's as much as one named.
        if (stored.currency.empty()) {
            QM_TRY_ASSIGN(currencies, read_account_currencies(db));
            auto it = stored.account.empty() ? currencies.end() : currencies.find(stored.account);
            stored.currency = it != currencies.end() ? it->second : "USD";
        }
        QM_TRY(insert_trade(db, stored));
        // Taken right after the insert, before another insert on this connection could replace it.
        row_index = db.last_insert_rowid();
        QM_TRY(tx.commit());
    }

    // Only the saved row is read back, not the whole journal.
    const std::int64_t saved_rows[] = {row_index};
    QM_TRY_ASSIGN(saved_trades, select_trades_by_row(db, saved_rows));
    for (const Trade& saved : saved_trades) {
        if (saved.trade_id != trade.trade_id) continue;
        Json reply = Json::object();
        reply["rowIndex"] = saved.row_index;
        reply["batchId"] = batch_id;
        reply["netPnl"] = saved.net_pnl ? finite_or_null(*saved.net_pnl) : Json(nullptr);
        reply["account"] = saved.account;
        return reply;
    }
    return validation_error("The trade could not be read back");
}

}  // namespace quillmark
