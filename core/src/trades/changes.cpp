#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/control_characters.h"
#include "quillmark/fills.h"
#include "quillmark/instruments.h"
#include "quillmark/numbers.h"
#include "quillmark/strategies.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"
#include "trades/amounts.h"
#include "trades/fields.h"
#include "trades/row_updates.h"

namespace quillmark {

namespace {

bool in(std::string_view value, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Strategy confluences by trimmed, lower-cased strategy name; a later strategy replaces an earlier one.
using GradeMap = std::unordered_map<std::string, std::vector<std::string>>;

Result<GradeMap> read_grade_map(Database& db) {
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    GradeMap grades;
    for (auto& strategy : strategies) grades[strategy_lookup_key(strategy.name)] = std::move(strategy.confluences);
    return grades;
}

std::string setup_grade(const GradeMap& grades, const Trade& trade) {
    auto it = grades.find(to_lower_unicode(trim_unicode(trade.setup)));
    if (it == grades.end() || it->second.empty() || trade.confluences.empty()) return "";
    std::size_t matched = 0;
    for (const auto& confluence : it->second)
        if (std::find(trade.confluences.begin(), trade.confluences.end(), confluence) != trade.confluences.end()) ++matched;
    if (matched == 0) return "";
    return matched == it->second.size() ? "A+" : "B";
}

Result<Json> tag_list(Database& db, const Json& value, TagKind kind, std::string_view label, std::string_view capitalised) {
    if (!value.is_null() && !value.is_array()) return validation_error(fmt::format("{} tags must be a list", capitalised));
    if (value.is_array()) {
        for (const auto& item : value)
            if (!item.is_string()) return validation_error(fmt::format("{} tags must be tag IDs", capitalised));
    }
    QM_TRY_ASSIGN(known, tag_ids_of_kind(db, kind));
    std::vector<std::string> taken;
    if (value.is_array()) {
        for (const auto& item : value) {
            const auto& id = item.get_ref<const std::string&>();
            if (std::find(known.begin(), known.end(), id) == known.end())
                return validation_error(fmt::format("Unknown {} tag", label));
            if (std::find(taken.begin(), taken.end(), id) == taken.end()) taken.push_back(id);
        }
    }
    if (taken.size() > 20) return validation_error(fmt::format("Use up to 20 {} tags per trade", label));
    return json_string_list(taken);
}

// The stored form of one changed value, or the sentence that refuses it.
Result<Json> changed_value(Database& db, const std::string& key, const Json& value, const Json& current) {
    if (in(key, {"qty", "entry", "exit", "multiplier", "fees"})) {
        if (value.is_null()) return value;
        if (!value.is_number() || !std::isfinite(value.get<double>()))
            return validation_error("Prices, quantity, multiplier and fees must be numbers");
        double number = value.get<double>();
        if (key == "fees") {
            if (number < 0) return validation_error("Fees cannot be negative");
        } else if (number <= 0) {
            return validation_error("Prices, quantity and multiplier must be above zero");
        }
        if (!within_amount_limit(number)) return validation_error("Prices, quantity, multiplier and fees must be below 10 trillion");
        return Json(number);
    }
    if (key == "initialStop" || key == "target") {
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return Json(nullptr);
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() <= 0)
            return validation_error("Stop and target must be prices above zero");
        if (!within_amount_limit(value.get<double>())) return validation_error("Stop and target must be prices below 10 trillion");
        return Json(value.get<double>());
    }
    if (key == "entryQuality" || key == "exitQuality") {
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return Json(0.0);
        if (!value.is_number()) return validation_error("Quality must be numeric");
        double number = value.get<double>();
        if (!(number >= 0 && number <= 5) || std::floor(number) != number)
            return validation_error("Quality must be an integer from 0 to 5");
        return Json(number);
    }
    if (key == "side") return Json(value.is_string() ? parse_side(value.get_ref<const std::string&>()) : std::string());
    // The limits of a trade entered by hand hold for a changed one.
    if (key == "symbol" && value.is_string()) {
        const auto& symbol = value.get_ref<const std::string&>();
        if (holds_control_character(symbol)) return validation_error("Symbols cannot hold control characters");
        if (char_count(symbol) > 32) return validation_error("Enter a symbol of up to 32 characters");
        return value;
    }
    if (key == "currency" && value.is_string()) {
        if (trim_unicode(value.get_ref<const std::string&>()).empty()) return Json("");
        QM_TRY_ASSIGN(code, currency_code(value.get_ref<const std::string&>()));
        return Json(code);
    }
    if (key == "mindset" || key == "planFollowed") {
        if (!value.is_string()) return Json("");
        std::string answer = ascii_lower(trim_unicode(value.get_ref<const std::string&>()));
        if (key == "mindset" && !in(answer, {"", "calm", "hesitant", "impulsive", "tilted"}))
            return validation_error("Mindset must be Calm, Hesitant, Impulsive, Tilted, or unanswered");
        if (key == "planFollowed" && !in(answer, {"", "yes", "partly", "no"}))
            return validation_error("Plan must be Yes, Partly, No, or unanswered");
        return Json(answer);
    }
    if (key == "riskFollowed") {
        if (value.is_null() || value.is_boolean()) return value;
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (text.empty()) return Json(nullptr);
            if (eq_ignore_ascii_case(text, "yes")) return Json(true);
            if (eq_ignore_ascii_case(text, "no")) return Json(false);
        }
        return validation_error("Risk must be Yes, No, or unanswered");
    }
    if (key == "outcomeOverride") {
        if (value.is_null()) return value;
        if (value.is_string()) {
            std::string text = trim_unicode(value.get_ref<const std::string&>());
            if (text.empty() || text == "auto") return Json(nullptr);
            if (text == "breakeven" || text == "not_breakeven") return Json(text);
        }
        return validation_error("Outcome must be Auto, Breakeven or Not breakeven");
    }
    if (key == "exitReason") {
        if (!value.is_string()) return Json("");
        std::string id = trim_unicode(value.get_ref<const std::string&>());
        if (id.empty()) return Json("");
        QM_TRY_ASSIGN(known, tag_ids_of_kind(db, TagKind::Exit));
        if (std::find(known.begin(), known.end(), id) == known.end()) return validation_error("Unknown exit reason");
        return Json(id);
    }
    if (key == "mistakes") return tag_list(db, value, TagKind::Mistake, "mistake", "Mistake");
    if (key == "context") return tag_list(db, value, TagKind::Context, "market condition", "Market condition");
    if (key == "confluences") return value.is_null() ? Json::array() : value;
    // A net typed is stored to cents as a trade entered by hand stores it, rounded once from the figure.
    if (key == "netPnl" && value.is_number()) {
        const double typed = value.get<double>();
        if (!std::isfinite(typed)) return value;
        const double stored = money_cents(Decimal(typed));
        if (!within_amount_limit(typed) || !within_amount_limit(stored))
            return validation_error(std::string(trades::NET_PNL_PAST_LIMIT));
        return Json(stored);
    }
    // Plain texts and the net P&L: null clears the value in the field's own form.
    if (value.is_null()) return current.is_string() ? Json("") : Json(nullptr);
    return value;
}

// The first text inside the value that holds a NUL character, which no field may store.
const Json* text_with_nul(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().find('\0') == std::string::npos ? nullptr : &value;
    if (!value.is_structured()) return nullptr;
    for (const auto& item : value)
        if (const Json* found = text_with_nul(item)) return found;
    return nullptr;
}

// A net P&L worked out from the prices, as the import and the manual entry store it, rather than given.
bool net_from_prices(std::string_view pnl_source) {
    return pnl_source.starts_with("calculated") || pnl_source == "manual-calculated";
}

// The gross P&L of the prices less the costs the trade carries (commission and fees taken off, swap
// added), worked out exactly and rounded once, or nothing while a price, the quantity, the multiplier or
// the side is missing. Prices within the amount limit can still multiply past it: such a P&L is refused,
// never stored.
Result<std::optional<double>> net_of_costs(Trade& trade) {
    std::string side = parse_side(trade.side);
    if (!trade.qty || !trade.entry || !trade.exit || !trade.multiplier || side.empty()) return std::nullopt;
    const auto gross = trades::gross_of_prices(*trade.entry, *trade.exit, *trade.qty, *trade.multiplier, side == "Short");
    const auto net = gross ? trades::net_less_costs(*gross, trade.commission, trade.fees, trade.swap) : std::nullopt;
    if (!gross || !net || !within_amount_limit(gross->value()) || !within_amount_limit(money_cents(*net)))
        return validation_error(std::string(trades::WORKED_OUT_PNL_PAST_LIMIT));
    if (trade.gross_pnl) trade.gross_pnl = money_cents(*gross);
    return money_cents(*net);
}

// A trade left for the P&L check without a net, whose prices, side, multiplier or fees an edit touched, is
// priced as an import prices it: its gross (from the prices when the edit touched them, else the gross
// it carries, else the prices) less its costs: the commission it carries, or else the account's rate,
// unless fees were given, which are then all of its costs. A net past the amount bound, or no gross at
// all, leaves it unpriced and marked for the check, so it still counts nowhere rather than at its gross.
Status price_left_for_check(Database& db, Trade& trade, bool prices_edited, bool fees_given) {
    const std::string side = parse_side(trade.side);
    const bool priced_by_prices = trade.qty && trade.entry && trade.exit && trade.multiplier && !side.empty();
    const bool from_prices = priced_by_prices && (prices_edited || !trade.gross_pnl);
    const std::optional<Decimal> gross =
        from_prices ? trades::gross_of_prices(*trade.entry, *trade.exit, *trade.qty, *trade.multiplier, side == "Short")
                    : trades::exact_amount(trade.gross_pnl);
    if (gross && within_amount_limit(gross->value())) {
        Trade priced = trade;
        priced.gross_pnl = money_cents(*gross);
        priced.pnl_source = from_prices ? "calculated" : "broker-gross";
        if (priced.commission || fees_given) {
            const auto net = trades::net_less_costs(*gross, priced.commission, priced.fees, priced.swap);
            priced.net_pnl = net ? money_cents(*net) : std::numeric_limits<double>::quiet_NaN();
        } else {
            QM_TRY_ASSIGN(costs, load_account_costs(db, priced.account));
            apply_commission_rate(priced, *gross, costs, commission_rate_for_symbol);
        }
        if (within_amount_limit(*priced.net_pnl)) {
            trade = std::move(priced);
            return {};
        }
    }
    trade.flags.emplace_back("pnl-review-required");
    return {};
}

bool priced_by_rate(std::string_view pnl_source) {
    return pnl_source.ends_with(":rate") || pnl_source.ends_with(":none");
}

// A commission the account's rates priced (or found no rate for), on a trade whose quantity or symbol an
// edit changed, is priced again as the import would price the changed trade: the rate of its symbol × its
// quantity, taken off its gross (from the prices for a P&L worked out from them, else the gross it
// carries), the rate looked up as a recalculation of the account's rates looks it up. A trade with no
// gross to price keeps what it has.
Status price_at_account_rate(Database& db, Trade& trade) {
    const std::string side = parse_side(trade.side);
    const bool priced_by_prices = trade.qty && trade.entry && trade.exit && trade.multiplier && !side.empty();
    const bool from_prices = net_from_prices(trade.pnl_source) && priced_by_prices;
    const std::optional<Decimal> gross =
        from_prices ? trades::gross_of_prices(*trade.entry, *trade.exit, *trade.qty, *trade.multiplier, side == "Short")
                    : trades::exact_amount(trade.gross_pnl);
    if (!gross) return {};
    if (!within_amount_limit(gross->value())) return validation_error(std::string(trades::WORKED_OUT_PNL_PAST_LIMIT));
    QM_TRY_ASSIGN(costs, load_account_costs(db, trade.account));
    Trade priced = trade;
    if (from_prices) priced.gross_pnl = money_cents(*gross);
    apply_commission_rate(priced, *gross, costs, commission_rate_for_symbol);
    if (!priced.net_pnl || !within_amount_limit(*priced.net_pnl))
        return validation_error(std::string(trades::WORKED_OUT_PNL_PAST_LIMIT));
    trade = std::move(priced);
    return {};
}

// An edit keeps the costs a trade carries. Fees given are all of its costs (the editor shows the
// commission and fees together), so they replace the commission, and a later recalculation of the
// account's rates leaves them alone. A net P&L worked out from the prices follows a change of the
// prices; a net P&L cleared by the user is worked out again less the costs when the trade has any.
Status keep_costs(Database& db, Trade& trade, const Json& data) {
    if (data.contains("fees") && trade.commission) {
        trade.commission.reset();
        if (priced_by_rate(trade.pnl_source)) trade.pnl_source.erase(trade.pnl_source.size() - 5);
    }
    auto net = data.find("netPnl");
    if (net != data.end() && !net->is_null()) return {};
    const bool carries_costs = trade.commission || trade.fees || trade.swap;
    if (net != data.end()) {
        if (!carries_costs) return {};
        QM_TRY_ASSIGN(worked_out, net_of_costs(trade));
        if (worked_out) {
            trade.net_pnl = worked_out;
            trade.pnl_source = "manual-calculated";
        }
        return {};
    }
    // The rate is per contract of a symbol: a change of the quantity or the symbol changes what it prices.
    bool prices_changed = false, rate_inputs_changed = false;
    for (const auto& [key, value] : data.items()) {
        prices_changed = prices_changed || in(key, {"qty", "entry", "exit", "multiplier", "side", "fees"});
        rate_inputs_changed = rate_inputs_changed || in(key, {"qty", "symbol"});
    }
    if (!trade.net_pnl) return {};
    if (rate_inputs_changed && trade.qty && priced_by_rate(trade.pnl_source)) return price_at_account_rate(db, trade);
    if (!prices_changed || !net_from_prices(trade.pnl_source)) return {};
    QM_TRY_ASSIGN(worked_out, net_of_costs(trade));
    if (worked_out) trade.net_pnl = worked_out;
    return {};
}

// Changes the trade in place; on a refusal the trade is left part changed, and the caller drops it.
Status change_trade(Database& db, Trade& changed, const Json& data, const std::vector<std::string_view>& allowed_keys,
                    const std::optional<GradeMap>& grades) {
    // Each value is checked in the order given, then set in the order of the record's own members
    // (its id first), so a refusal is the one a reading of the whole changed record meets first.
    std::vector<std::pair<std::size_t, Json>> values;
    for (const auto& [key, value] : data.items()) {
        if (std::find(allowed_keys.begin(), allowed_keys.end(), key) == allowed_keys.end())
            return validation_error(fmt::format("Field not editable: {}", shortened_text(key)));
        if (const Json* text = text_with_nul(value))
            return fail(CoreError::json(
                fmt::format("invalid value: {}, expected a string without NUL characters", describe_json_value(*text))));
        const auto column = trade_field_from_key(key);
        const bool stored_field = column && *column < TRADE_COLUMNS.size();
        QM_TRY_ASSIGN(stored, changed_value(db, key, value, stored_field ? trades::field_json(changed, *column) : Json(nullptr)));
        if (stored_field) values.emplace_back(*column, std::move(stored));
    }
    auto member_order = [](std::size_t column) { return column == trades::TRADE_ID_COLUMN ? 0 : column + 1; };
    std::stable_sort(values.begin(), values.end(),
                     [&](const auto& a, const auto& b) { return member_order(a.first) < member_order(b.first); });
    const std::string symbol_before = changed.symbol;
    for (const auto& [column, value] : values) QM_TRY(trades::assign_field(changed, column, value));
    // A corrected symbol is the trade's own from now on, as a symbol typed for a trade entered by hand:
    // the source's form of the old one no longer names the instrument, and the commission rate (looked
    // up by the raw form first) is that of the symbol the trade now has. A change of case or of blanks
    // alone corrects nothing and keeps the source's form.
    if (symbol_key(changed.symbol) != symbol_key(symbol_before)) changed.symbol_raw = changed.symbol;

    if (changed.plan_followed == "yes" && !changed.mistakes.empty())
        return validation_error("Mistake tags apply when the plan was followed partly or not at all");
    bool net_changed = data.contains("netPnl");
    // A trade without a net that was left for the P&L check stays out of every figure until an edit
    // touches what its P&L is made of; a note or a tag leaves it there.
    const bool left_for_check =
        !net_changed && !changed.net_pnl &&
        std::find(changed.flags.begin(), changed.flags.end(), "pnl-review-required") != changed.flags.end();
    bool pnl_touched = net_changed || changed.net_pnl, prices_edited = false;
    for (const auto& [key, value] : data.items()) {
        pnl_touched = pnl_touched || in(key, {"qty", "entry", "exit", "multiplier", "side", "fees"});
        prices_edited = prices_edited || in(key, {"qty", "entry", "exit", "multiplier", "side"});
    }
    std::erase_if(changed.flags, [&](const std::string& flag) {
        return in(flag, {"unknown-side", "invalid-date", "missing-symbol"}) ||
               (pnl_touched && flag == "pnl-review-required") || (net_changed && flag == "invalid-broker-net");
    });
    if (trim_unicode(changed.symbol).empty()) changed.flags.emplace_back("missing-symbol");
    if (net_changed) changed.pnl_source = changed.net_pnl ? "manual-net" : "";
    if (!changed.entry_time.empty()) changed.date = changed.entry_time;
    QM_TRY(keep_costs(db, changed, data));
    if (left_for_check && pnl_touched) QM_TRY(price_left_for_check(db, changed, prices_edited, data.contains("fees")));
    if (grades) changed.setup_grade = setup_grade(*grades, changed);
    return {};
}

}  // namespace

Result<std::int64_t> apply_trade_changes(Database& db, const std::vector<std::int64_t>& row_indices, const Json& data,
                                         const std::vector<std::string_view>& allowed_keys) {
    if (row_indices.empty()) return validation_error("Select at least one trade");
    if (!data.is_object()) return validation_error("Expected a journal object");
    std::optional<GradeMap> grades;
    if (data.contains("setup") || data.contains("confluences")) {
        QM_TRY_ASSIGN(read, read_grade_map(db));
        grades = std::move(read);
    }
    QM_TRY_ASSIGN(tx, Transaction::begin(db, Transaction::Mode::Deferred));
    // Only the listed rows are read: a change needs nothing of the other trades.
    QM_TRY_ASSIGN(stored, select_trades_by_row(db, row_indices));
    std::unordered_map<std::int64_t, Trade> by_row;
    for (Trade& trade : stored) by_row.emplace(trade.row_index, std::move(trade));
    for (std::int64_t row_index : row_indices) {
        auto node = by_row.extract(row_index);
        if (node.empty()) return validation_error("Trade no longer exists");
        Trade& trade = node.mapped();
        const Trade stored = trade;
        QM_TRY(change_trade(db, trade, data, allowed_keys, grades));
        // Only the columns the change touched are written.
        QM_TRY(update_changed_trade_columns(db, trade, stored));
    }
    QM_TRY(tx.commit());
    return static_cast<std::int64_t>(row_indices.size());
}

namespace {
const std::vector<std::string_view> REVIEW_KEYS{"symbol", "side", "entry", "exit", "qty", "multiplier", "netPnl",
                                                "entryTime", "date", "currency"};
const std::vector<std::string_view> EDIT_KEYS{"symbol", "side", "entry",   "exit", "qty",     "multiplier", "netPnl",
                                              "entryTime", "date", "currency", "fees", "exitTime", "setup", "notes"};
const std::vector<std::string_view> BULK_KEYS{"setup", "side", "multiplier"};

Json success() {
    Json reply = Json::object();
    reply["success"] = true;
    return reply;
}
}  // namespace

Result<Json> review_trade(Database& db, std::int64_t row_index, const Json& data) {
    QM_TRY(apply_trade_changes(db, {row_index}, data, REVIEW_KEYS));
    return success();
}

Result<Json> edit_trade(Database& db, std::int64_t row_index, const Json& data) {
    QM_TRY(apply_trade_changes(db, {row_index}, data, EDIT_KEYS));
    return success();
}

Result<Json> bulk_edit_trades(Database& db, const std::vector<std::int64_t>& row_indices, const Json& data) {
    QM_TRY_ASSIGN(updated, apply_trade_changes(db, row_indices, data, BULK_KEYS));
    Json reply = success();
    reply["updated"] = updated;
    return reply;
}

}  // namespace quillmark
