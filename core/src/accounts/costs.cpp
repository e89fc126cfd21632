// Account costs: the stored and JSON forms, validation, storage and the commission worked out
// from a rate.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "accounts/account_text.h"
#include "trades/amounts.h"
#include "quillmark/json.h"
#include "quillmark/numbers.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/text.h"
#include "quillmark/trade.h"

namespace quillmark {

namespace {

constexpr const char* NO_ACCOUNT_SENTENCE = "That account no longer exists";
constexpr const char* COMMISSION_SENTENCE = "Enter a commission per contract of 0 or more, for example 4.50";
constexpr const char* COMMISSION_TOO_LARGE_SENTENCE = "Enter a commission per contract below 10,000, for example 4.50";
// An exclusive bound: 9999.99 passes check_commission_rate, 10000 does not.
constexpr double COMMISSION_RATE_LIMIT = 10000.0;

// Text that does not parse becomes null, so the is_object checks of the caller pass over it and
// loading goes on with default costs.
Json parsed_or_null(std::string_view text) {
    auto parsed = parse_json(text);
    return parsed ? std::move(*parsed) : Json(nullptr);
}

// Strict, unlike the reader of the stored text: one value that is not a number fails the whole map
// instead of being skipped. Ranges are not checked here; parse_account_costs does that later.
Result<std::map<std::string, double>> decode_rate_map(const Json& value) {
    if (!value.is_object()) return fail(json_type_error(value, "a map"));
    std::map<std::string, double> out;
    for (const auto& [key, rate] : value.items()) {
        if (!rate.is_number()) return fail(json_type_error(rate, "f64"));
        out.insert_or_assign(key, rate.get<double>());
    }
    return out;
}


// The twelve futures month codes, F for January to Z for December. Upper case only, so the caller
// converts the code first.
bool is_month_letter(char c) {
    static constexpr std::string_view MONTHS = "FGHJKMNQUVXZ";
    return MONTHS.find(c) != std::string_view::npos;
}

// The root of a contract code made of ASCII letters and digits: upper case, a four-digit year
// shortened to two digits, then a trailing month letter and one or two year digits removed.
std::string contract_code_root(std::string_view code) {
    std::string text = ascii_upper(code);
    // Counts the digits at the end of the text; the size test stops the loop when the whole text
    // is digits.
    auto trailing_digits = [](const std::string& t) {
        size_t n = 0;
        while (n < t.size() && std::isdigit(static_cast<unsigned char>(t[t.size() - 1 - n]))) ++n;
        return n;
    };
    // Removes the first two of four year digits: "NQZ2025" becomes "NQZ25". The digits are counted
    // again below because the text has changed.
    if (trailing_digits(text) == 4) text.erase(text.size() - 4, 2);
    size_t digits = trailing_digits(text);
    // At least one character must stand before the month letter, or nothing would be left as the
    // root. "NQZ25" has two digits after Z and gives "NQ"; "Z5" has only the letter before its
    // digit and stays "Z5"; "ES" has no digits and stays as it is.
    if ((digits == 1 || digits == 2) && text.size() - digits >= 2 && is_month_letter(text[text.size() - digits - 1]))
        return text.substr(0, text.size() - digits - 1);
    return text;
}

}  // namespace

Status check_commission_rate(double rate) {
    // Zero is a valid rate. NaN and infinity are refused here, before the upper bound is tested,
    // so infinity gets this sentence and not the one about a rate that is too large.
    if (!(std::isfinite(rate) && rate >= 0.0)) return validation_error(COMMISSION_SENTENCE);
    if (rate >= COMMISSION_RATE_LIMIT) return validation_error(COMMISSION_TOO_LARGE_SENTENCE);
    return {};
}

// Lenient by design of its checks: each member is taken only when its type fits, and everything
// else keeps its default, so one damaged member does not lose the others. Roots and numbers are
// taken as stored, without the range checks of parse_account_costs.
AccountCosts parse_account_cost_settings(std::string_view commissions, std::string_view symbol_mappings) {
    AccountCosts costs;
    Json stored = parsed_or_null(commissions);
    if (stored.is_object()) {
        if (auto it = stored.find("perContract"); it != stored.end() && it->is_number())
            costs.per_contract = it->get<double>();
        if (auto it = stored.find("perRoot"); it != stored.end() && it->is_object()) {
            for (const auto& [root, rate] : it->items()) {
                if (rate.is_number()) costs.per_root.insert_or_assign(root, rate.get<double>());
            }
        }
        if (auto it = stored.find("skipped"); it != stored.end() && it->is_boolean()) costs.skipped = it->get<bool>();
    }
    Json mappings = parsed_or_null(symbol_mappings);
    if (mappings.is_object()) {
        for (const auto& [root, mapping] : mappings.items()) {
            if (!mapping.is_object()) continue;
            // Only the multiplier is read from a mapping: {"NQ":{"multiplier":20}} gives the point
            // value 20 for NQ. A mapping without a numeric multiplier adds no entry.
            auto it = mapping.find("multiplier");
            if (it != mapping.end() && it->is_number()) costs.point_values.insert_or_assign(root, it->get<double>());
        }
    }
    return costs;
}

// Writes only the members that differ from the defaults, under the names
// parse_account_cost_settings looks for. Costs with no rates and no skip mark therefore become an
// empty object.
std::string account_commissions_text(const AccountCosts& costs) {
    Json out = Json::object();
    if (costs.per_contract) out["perContract"] = *costs.per_contract;
    if (!costs.per_root.empty()) {
        Json roots = Json::object();
        for (const auto& [root, rate] : costs.per_root) append_member(roots, root, rate);
        out["perRoot"] = std::move(roots);
    }
    if (costs.skipped) out["skipped"] = true;
    return dump_json(out);
}

// Each point value is wrapped in an object of its own, because parse_account_cost_settings expects
// the number under "multiplier" and ignores a bare number.
std::string account_symbol_mappings_text(const AccountCosts& costs) {
    Json out = Json::object();
    for (const auto& [root, value] : costs.point_values) append_member(out, root, Json{{"multiplier", value}});
    return dump_json(out);
}

// The reply form, with other member names than the stored text. All four members are present even
// when unset, with null for a missing rate per contract. Numbers pass through finite_or_null
// because JSON has no NaN or infinity.
Json account_costs_json(const AccountCosts& costs) {
    Json per_root = Json::object();
    for (const auto& [root, rate] : costs.per_root) append_member(per_root, root, finite_or_null(rate));
    Json points = Json::object();
    for (const auto& [root, value] : costs.point_values) append_member(points, root, finite_or_null(value));
    return Json{{"commissionPerContract", costs.per_contract ? finite_or_null(*costs.per_contract) : Json(nullptr)},
                {"commissionPerRoot", std::move(per_root)},
                {"pointValues", std::move(points)},
                {"commissionsSkipped", costs.skipped}};
}

// Reads the member names account_costs_json writes. Absent members keep their defaults, but a
// present one of the wrong type fails the whole call. Only types are checked, so the result still
// has to go through parse_account_costs before it is stored.
Result<AccountCosts> decode_account_costs(const Json& value) {
    if (!value.is_object()) return fail(json_type_error(value, "struct AccountCosts"));
    AccountCosts costs;
    // Null means no rate, the same as an absent member. The two maps and the skip mark below have
    // no such exception: null there is a type error.
    if (auto it = value.find("commissionPerContract"); it != value.end() && !it->is_null()) {
        if (!it->is_number()) return fail(json_type_error(*it, "f64"));
        costs.per_contract = it->get<double>();
    }
    if (auto it = value.find("commissionPerRoot"); it != value.end()) {
        QM_TRY_ASSIGN(rates, decode_rate_map(*it));
        costs.per_root = std::move(rates);
    }
    if (auto it = value.find("pointValues"); it != value.end()) {
        QM_TRY_ASSIGN(points, decode_rate_map(*it));
        costs.point_values = std::move(points);
    }
    if (auto it = value.find("commissionsSkipped"); it != value.end()) {
        if (!it->is_boolean()) return fail(json_type_error(*it, "a boolean"));
        costs.skipped = it->get<bool>();
    }
    return costs;
}

// An account without a row gives default costs and no error, so a caller that must tell the two
// apart has to check that the account exists.
Result<AccountCosts> load_account_costs(Database& db, std::string_view account_id) {
    AccountCosts costs;
    QM_TRY(db.query("SELECT COALESCE(commissions,''),COALESCE(symbol_mappings,'') FROM accounts WHERE account_id=?1",
                    {account_id}, [&](const Row& row) -> Status {
                        costs = parse_account_cost_settings(row.get_text(0), row.get_text(1));
                        return {};
                    }));
    return costs;
}

Result<std::map<std::string, AccountCosts>> load_account_commissions(Database& db) {
    std::map<std::string, AccountCosts> out;
    QM_TRY(db.query("SELECT account_id,COALESCE(commissions,''),COALESCE(symbol_mappings,'') FROM accounts", {},
                    [&](const Row& row) -> Status {
                        AccountCosts costs = parse_account_cost_settings(row.get_text(1), row.get_text(2));
                        // Accounts with nothing set are left out, so an id missing from the map
                        // means default costs.
                        if (costs != AccountCosts{}) out.insert_or_assign(row.get_text(0), std::move(costs));
                        return {};
                    }));
    return out;
}

namespace {

// A P&L source ending ":none" was worked out before commissions, one ending ":rate" with rate commissions.
void count_commission_basis(std::map<std::string, RateCostCounts>& out, const std::string& account,
                            std::string_view source) {
    const bool none = source.ends_with(":none");
    // Returning before out[account] is touched keeps accounts whose trades all have other sources,
    // such as "broker-net", out of the map altogether.
    if (!none && !source.ends_with(":rate")) return;
    auto& counts = out[account];
    (none ? counts.before_commissions : counts.with_rate) += 1;
}

}  // namespace

// Reads just the two columns the count needs instead of loading whole trades. Trades without an
// account id are counted together under the empty key.
Result<std::map<std::string, RateCostCounts>> accounts_with_rate_costs(Database& db) {
    std::map<std::string, RateCostCounts> out;
    QM_TRY(db.query("SELECT COALESCE(account_id,''),COALESCE(pnl_source,'') FROM trades ORDER BY row_index", {},
                    [&](const Row& row) -> Status {
                        count_commission_basis(out, row.get_text(0), row.get_text(1));
                        return {};
                    }));
    return out;
}

// The same count for trades already in memory, sharing count_commission_basis so that both answers
// follow one rule.
std::map<std::string, RateCostCounts> rate_cost_counts(const std::vector<Trade>& trades) {
    std::map<std::string, RateCostCounts> out;
    for (const Trade& trade : trades) count_commission_basis(out, trade.account, trade.pnl_source);
    return out;
}

// Cuts what a user typed down to the root under which costs are kept. " /nqz25 " is trimmed, loses
// its slash and goes through contract_code_root as "nqz25", which gives "NQ".
Result<std::string> parse_contract_root(std::string_view text) {
    std::string rest = trim_unicode(text);
    size_t slashes = rest.find_first_not_of('/');
    // Text made of slashes alone is erased completely; it then yields an empty root and is refused
    // below.
    rest.erase(0, slashes == std::string::npos ? rest.size() : slashes);
    // The length limit applies to the whole code, before month and year are cut off. The 0x80 test
    // admits ASCII only, whatever the locale counts as a letter, since contract_code_root works
    // byte by byte.
    bool code = rest.size() <= 12 && std::all_of(rest.begin(), rest.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
                });
    std::string root = code ? contract_code_root(rest) : std::string();
    if (root.empty()) return validation_error(fmt::format("\"{}\" is not a contract symbol, for example NQ", shortened_text(text)));
    return root;
}

// Checks every amount and rewrites each key as a contract root, without touching the database. The
// first bad value ends it with an error, so a caller gets either a complete normalised copy or
// nothing.
Result<AccountCosts> parse_account_costs(const AccountCosts& costs) {
    if (costs.per_contract) QM_TRY(check_commission_rate(*costs.per_contract));
    AccountCosts out;
    out.per_contract = costs.per_contract;
    out.skipped = costs.skipped;
    // Different keys can share a root, and the last in key order wins: with "NQ" and "NQZ25"
    // given, both become "NQ" and the value of "NQZ25" is kept. The rates below follow the same
    // rule.
    for (const auto& [given, value] : costs.point_values) {
        QM_TRY_ASSIGN(root, parse_contract_root(given));
        // Unlike a commission rate, a point value may not be zero. The condition is phrased as
        // what must hold and then negated, so NaN is refused too.
        if (!(std::isfinite(value) && value > 0.0 && value < 1e9))
            return validation_error(fmt::format("Enter a point value above zero for {}", root));
        out.point_values.insert_or_assign(root, value);
    }
    for (const auto& [given, rate] : costs.per_root) {
        QM_TRY_ASSIGN(root, parse_contract_root(given));
        QM_TRY(check_commission_rate(rate));
        out.per_root.insert_or_assign(root, rate);
    }
    return out;
}

// Writes the costs as given; save_account_costs_record normalises them first. Both columns are
// replaced together, so this must receive the complete costs and not just the part that changed.
Status store_account_costs(Database& db, std::string_view account_id, const AccountCosts& costs) {
    std::string commissions = account_commissions_text(costs);
    std::string mappings = account_symbol_mappings_text(costs);
    QM_TRY_ASSIGN(changed, db.execute("UPDATE accounts SET commissions=?2,symbol_mappings=?3 WHERE account_id=?1",
                                      {account_id, commissions, mappings}));
    if (changed > 0) return {};
    // No row was updated, so the account has no record yet. One is created under its implicit
    // name, and the costs have a place to be stored.
    QM_TRY_ASSIGN(name, implicit_account_name(db, account_id));
    // The statement names no columns, so the values must follow the column order of the table.
    // Parameters bind by number and not by place, which is why the name comes last in the list but
    // is written second, as ?5.
    QM_TRY(db.execute("INSERT INTO accounts VALUES (?1,?5,'','local','','','',?2,?3,'null',?4)",
                      {account_id, commissions, mappings, utc_now_rfc3339(), name}));
    return {};
}

Result<AccountCosts> save_account_costs_record(Database& db, std::string_view account_id,
                                               const AccountCosts& costs) {
    // Costs belong to one account, so the "all" selection is refused just like an empty id.
    if (account_id.empty() || account_id == "all") return validation_error(NO_ACCOUNT_SENTENCE);
    QM_TRY_ASSIGN(exists, account_exists(db, account_id));
    if (!exists) return validation_error(NO_ACCOUNT_SENTENCE);
    // The normalised copy is both stored and returned, so the caller sees the roots as they were
    // saved and not as they were typed.
    QM_TRY_ASSIGN(normalised, parse_account_costs(costs));
    QM_TRY(store_account_costs(db, account_id, normalised));
    return normalised;
}

std::optional<double> trade_commission_rate(std::string_view symbol, std::string_view symbol_raw,
                                            const AccountCosts& costs, const CommissionRateLookup& rate_for) {
    // The raw symbol is asked first, when there is one; the plain symbol is the fallback if that
    // lookup finds no rate.
    std::optional<double> rate = rate_for(costs, symbol_raw.empty() ? symbol : symbol_raw);
    if (!rate) rate = rate_for(costs, symbol);
    return rate;
}

// Works out commission and net from the gross passed in, and marks the source with how that was
// done. It leaves gross_pnl as it is. The suffix set here is what count_commission_basis and
// recalculate_trade_commission rely on later.
void apply_commission_rate(TradeCommission& trade, const Decimal& gross, const AccountCosts& costs,
                           const CommissionRateLookup& rate_for) {
    const std::optional<double> rate = trade_commission_rate(trade.symbol, trade.symbol_raw, costs, rate_for);

    std::string_view suffix;
    // Both a rate and a quantity are needed. If either is missing, the commission is cleared, the
    // net covers only the remaining costs, and the source ends in ":none".
    if (rate && trade.qty) {
        // The absolute quantity makes a position of -2 cost the same as one of 2: at 4.50 per
        // contract both give 9.00. A rate or quantity that is not finite gives NaN instead of
        // being turned into a Decimal.
        trade.commission = std::isfinite(*rate) && std::isfinite(*trade.qty)
                               ? money_cents(Decimal(*rate) * Decimal(*trade.qty).abs())
                               : std::numeric_limits<double>::quiet_NaN();
        suffix = ":rate";
    } else {
        trade.commission.reset();
        suffix = ":none";
    }
    const auto net = trades::net_less_costs(gross, trade.commission, trade.fees, trade.swap);
    trade.net_pnl = net ? money_cents(*net) : std::numeric_limits<double>::quiet_NaN();

    // Both suffixes are five characters long, so one erase serves either. Taking the old one off
    // first keeps a single suffix: "calculated:none" becomes "calculated:rate" and not
    // "calculated:none:rate".
    if (trade.pnl_source.ends_with(":rate") || trade.pnl_source.ends_with(":none"))
        trade.pnl_source.erase(trade.pnl_source.size() - 5);
    trade.pnl_source += suffix;
}

bool recalculate_trade_commission(TradeCommission& trade, const AccountCosts& costs,
                                  const CommissionRateLookup& rate_for) {
    // Only a source with one of the suffixes was priced by apply_commission_rate. Any other keeps
    // its commission and net, and so does a trade without a gross amount to start from.
    bool suffixed = trade.pnl_source.ends_with(":rate") || trade.pnl_source.ends_with(":none");
    if (!suffixed || !trade.gross_pnl) return false;
    TradeCommission before = trade;
    if (!std::isfinite(*trade.gross_pnl)) return false;
    apply_commission_rate(trade, Decimal(*trade.gross_pnl), costs, rate_for);
    // NaN is unequal to itself, so a result of NaN counts as a change even if the trade held NaN
    // before. That lets recalculate_stored_trade notice such a trade and clear it.
    return trade.commission != before.commission || trade.net_pnl != before.net_pnl ||
           trade.pnl_source != before.pnl_source;
}

namespace {

// The values are matched by position, so their order must be that of the members of
// TradeCommission. Several neighbours share a type, and swapping two of them would still compile.
TradeCommission commission_fields(const Trade& trade) {
    return TradeCommission{trade.symbol, trade.symbol_raw, trade.pnl_source, trade.qty, trade.fees,
                           trade.swap,   trade.gross_pnl,  trade.commission, trade.net_pnl};
}

// Copies back just the three fields that pricing writes; the others in TradeCommission are inputs
// and still match the trade.
void put_commission_fields(Trade& trade, TradeCommission&& fields) {
    trade.pnl_source = std::move(fields.pnl_source);
    trade.commission = fields.commission;
    trade.net_pnl = fields.net_pnl;
}

}  // namespace

void apply_commission_rate(Trade& trade, const Decimal& gross, const AccountCosts& costs, const CommissionRateLookup& rate_for) {
    TradeCommission fields = commission_fields(trade);
    apply_commission_rate(fields, gross, costs, rate_for);
    put_commission_fields(trade, std::move(fields));
}

// The fields go back even when nothing was recalculated; they then hold the values they were read
// with.
bool recalculate_trade_commission(Trade& trade, const AccountCosts& costs, const CommissionRateLookup& rate_for) {
    TradeCommission fields = commission_fields(trade);
    bool changed = recalculate_trade_commission(fields, costs, rate_for);
    put_commission_fields(trade, std::move(fields));
    return changed;
}

namespace {

constexpr std::string_view REVIEW_FLAG = "pnl-review-required";

// Text that is not a JSON array gives no flags, and entries that are not strings are skipped.
std::vector<std::string> stored_flags(std::string_view text) {
    std::vector<std::string> flags;
    auto parsed = parse_json(text);
    if (parsed && parsed->is_array())
        for (const auto& flag : *parsed)
            if (flag.is_string()) flags.push_back(flag.get<std::string>());
    return flags;
}

// The rate applied again to a stored trade. A net that the costs carry past the amount bound is not
// stored: the trade is left unpriced (no commission, no net, its source as it was) and marked for the
// P&L check, as the import leaves such a trade, so that it counts nowhere; a later recalculation at a
// rate that fits prices it again and takes the mark off. True when the trade or its flags changed.
bool recalculate_stored_trade(TradeCommission& trade, std::vector<std::string>& flags, const AccountCosts& costs,
                              const CommissionRateLookup& rate_for) {
    // Kept for two uses: restoring the source when the new net does not fit, and telling at the
    // end whether anything really changed.
    const TradeCommission before = trade;
    if (!recalculate_trade_commission(trade, costs, rate_for)) return false;
    const std::size_t flag_count = flags.size();
    auto review = std::find(flags.begin(), flags.end(), REVIEW_FLAG);
    if (trade.net_pnl && within_amount_limit(*trade.net_pnl)) {
        if (review != flags.end()) flags.erase(review);
    } else {
        trade.commission.reset();
        trade.net_pnl.reset();
        // The old source still carries its suffix, without which recalculate_trade_commission
        // would skip this trade at the next, fitting rate.
        trade.pnl_source = before.pnl_source;
        if (review == flags.end()) flags.emplace_back(REVIEW_FLAG);
    }
    // At most one flag is added or removed, so comparing sizes is enough. A trade that was already
    // unpriced and marked, and still does not fit, ends up equal to its earlier state and is
    // reported as unchanged.
    return trade != before || flags.size() != flag_count;
}

}  // namespace

// Changes the account's costs only. Stored trades keep their commission and net until
// recalculate_account_commissions runs.
Result<Json> save_account_costs(Database& db, std::string_view account_id, const AccountCosts& costs) {
    QM_TRY_ASSIGN(stored, save_account_costs_record(db, account_id, costs));
    return Json{{"success", true}, {"accountId", std::string(account_id)}, {"costs", account_costs_json(stored)}};
}

Result<Json> recalculate_account_commissions(Database& db, std::string_view account_id,
                                             const CommissionRateLookup& rate_for) {
    if (account_id.empty() || account_id == "all") return validation_error(NO_ACCOUNT_SENTENCE);
    QM_TRY_ASSIGN(exists, account_exists(db, account_id));
    if (!exists) return validation_error(NO_ACCOUNT_SENTENCE);

    // The costs, the trades and the updates all belong to one transaction, and an error at any
    // step returns before the commit.
    QM_TRY_ASSIGN(tx, Transaction::begin(db));
    QM_TRY_ASSIGN(costs, load_account_costs(db, account_id));
    struct Changed {
        std::int64_t row_index;
        TradeCommission trade;
        std::optional<std::string> flags;  // the stored text, kept when the flags did not change
    };
    // Changes are collected while the query runs and written once it has ended, so the rows are
    // not updated while they are still being read.
    std::vector<Changed> changed;
    QM_TRY(db.query("SELECT row_index,COALESCE(symbol,''),COALESCE(symbol_raw,''),COALESCE(pnl_source,''),quantity,"
                    "fees,swap,gross_pnl,commission,net_pnl,flags FROM trades WHERE account_id=?1 ORDER BY row_index",
                    {account_id}, [&](const Row& row) -> Status {
                        // Column numbers follow the SELECT list, and the order is again that of
                        // the TradeCommission members; columns 0 and 10, the row index and the
                        // flags, are read separately.
                        TradeCommission trade{row.get_text(1),       row.get_text(2),       row.get_text(3),
                                              row.get_opt_double(4), row.get_opt_double(5), row.get_opt_double(6),
                                              row.get_opt_double(7), row.get_opt_double(8), row.get_opt_double(9)};
                        std::optional<std::string> flags_text = row.get_opt_text(10);
                        std::vector<std::string> flags = stored_flags(flags_text.value_or(""));
                        const std::size_t flag_count = flags.size();
                        if (recalculate_stored_trade(trade, flags, costs, rate_for)) {
                            // The flags are written out anew only if one was added or removed.
                            // Otherwise the stored text goes back exactly as read, including NULL
                            // and any entries stored_flags skipped.
                            if (flags.size() != flag_count) flags_text = dump_json(json_string_list(flags));
                            changed.push_back({row.get_int(0), std::move(trade), std::move(flags_text)});
                        }
                        return {};
                    }));
    for (const auto& [row_index, trade, flags] : changed) {
        QM_TRY(db.execute("UPDATE trades SET commission=?1,net_pnl=?2,pnl_source=?3,flags=?4 WHERE row_index=?5",
                          {trade.commission, trade.net_pnl, trade.pnl_source, flags, row_index}));
    }
    QM_TRY(tx.commit());
    // The count covers the trades that were rewritten, including those left unpriced and marked,
    // and not every trade of the account.
    return Json{{"success", true},
                {"accountId", std::string(account_id)},
                {"count", static_cast<std::uint64_t>(changed.size())}};
}

}  // namespace quillmark
