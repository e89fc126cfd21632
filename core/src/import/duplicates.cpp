// Duplicate marks: a trade the journal already holds (same ticket or fingerprint), or one close to a
// stored trade in time, size and prices (another export of the same trade).
#include <cmath>
#include <unordered_set>

#include "fills/time_text.h"
#include "quillmark/trade_text.h"
#include "quillmark/text.h"
#include "import/steps.h"
#include "quillmark/json_writing.h"
#include "quillmark/duplicate_keys.h"
#include "quillmark/fills.h"
#include "quillmark/instruments.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

// A trade without an entry time is placed by its date. An empty result means the text did not read
// as a time, and the trade then takes no part in the closeness pass.
std::optional<std::int64_t> trade_seconds(const Trade& t) {
    return wall_time_seconds(trim_view(t.entry_time.empty() ? t.date : t.entry_time), true);
}

// The standard library has no hash for pairs. The shift keeps two equal halves from cancelling to
// 0 and lets swapped halves hash differently.
struct KeyHash {
    std::size_t operator()(const std::pair<std::string, std::string>& k) const {
        return std::hash<std::string>{}(k.first) ^ (std::hash<std::string>{}(k.second) << 1);
    }
};

// Two missing prices agree, one missing price does not. With a tick of 0.25 the tolerance is
// 0.125, so 100.00 matches 100.10 but not 100.25; without a tick it is 0.01% of the built price.
bool prices_close(const std::optional<double>& built, const std::optional<double>& stored, double tick) {
    if (!built) return !stored;
    if (!stored) return false;
    double tolerance = tick > 0 ? tick / 2 : 1e-4 * std::fabs(*built);
    // The added 1e-9 keeps a gap of exactly half a tick from failing through floating-point
    // rounding.
    return std::fabs(*built - *stored) <= tolerance + 1e-9;
}

// Signs are ignored, so -2 equals 2. Two missing quantities agree, one missing does not.
bool quantities_equal(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    return std::fabs(std::fabs(*a) - std::fabs(*b)) < 1e-9;
}

// A key within one account; no account holds a NUL character.
std::string account_key(std::string_view account, std::string_view key) {
    std::string out(account);
    // Without the separator, account "ab" with key "c" would collide with account "a" and key
    // "bc".
    out.push_back('\0');
    out += key;
    return out;
}

std::pair<std::string, std::string> closeness_key(std::string_view account, const Trade& t) {
    auto [symbol, side] = trade_symbol_side_key(t);
    return {account_key(account, symbol), std::move(side)};
}

// Points into the caller's stored trades, so it must not outlive them. The time is parsed once
// here rather than for each comparison.
struct StoredTime {
    const Trade* trade;
    std::int64_t seconds;
};

}  // namespace

// Answers one mark per built trade, in the same order. The first pass finds exact repeats by
// ticket or fingerprint; the second compares what is still New with stored trades of the same
// account, symbol and side.
std::vector<DuplicateMark> index_existing_trades(std::span<const Trade> built, std::span<const Trade> stored,
                                                std::string_view import_account) {
    // A trade repeats only a trade of its own account: every key starts with the account.
    auto account_of = [&](const Trade& t) -> std::string_view { return t.account.empty() ? import_account : t.account; };
    std::unordered_set<std::string> tickets, fingerprints;
    for (const auto& t : stored) {
        // A stored trade keeps its own account even when that is empty; only built trades fall
        // back to the import account.
        if (!t.ticket.empty()) tickets.insert(account_key(t.account, t.ticket));
        if (t.entry) fingerprints.insert(account_key(t.account, trade_fingerprint(t)));
    }
    std::vector<DuplicateMark> marks(built.size(), DuplicateMark::New);
    for (std::size_t i = 0; i < built.size(); ++i) {
        const Trade& t = built[i];
        std::string ticket = t.ticket.empty() ? std::string() : account_key(account_of(t), t.ticket);
        std::string fingerprint = t.entry ? account_key(account_of(t), trade_fingerprint(t)) : std::string();
        // A ticket that is not known does not settle the matter: the fingerprint is still tried,
        // and a hit there is Exact too.
        if (!t.ticket.empty() && tickets.contains(ticket)) marks[i] = DuplicateMark::Exact;
        else if (t.entry && fingerprints.contains(fingerprint)) marks[i] = DuplicateMark::Exact;
        // Added only after the check, so a trade cannot match itself but a later row can match it:
        // of two new rows with ticket 501, the first stays New and the second is Exact.
        if (!t.ticket.empty()) tickets.insert(std::move(ticket));
        if (t.entry) fingerprints.insert(std::move(fingerprint));
    }

    // Holds stored trades only, so two similar trades of the same import never mark each other
    // Possible.
    std::unordered_map<std::pair<std::string, std::string>, std::vector<StoredTime>, KeyHash> close_index;
    for (const auto& t : stored)
        if (auto s = trade_seconds(t)) close_index[closeness_key(t.account, t)].push_back({&t, *s});
    if (close_index.empty()) return marks;

    for (std::size_t i = 0; i < built.size(); ++i) {
        // Keeps an Exact mark from being lowered to Possible.
        if (marks[i] != DuplicateMark::New) continue;
        const Trade& t = built[i];
        auto seconds = trade_seconds(t);
        if (!seconds) continue;
        auto bucket = close_index.find(closeness_key(account_of(t), t));
        if (bucket == close_index.end()) continue;
        const FuturesSpec* contract = futures_spec(t.symbol);
        const double tick = contract ? contract->tick_size : 0;
        for (const auto& candidate : bucket->second) {
            const Trade& s = *candidate.trade;
            // An equal ticket in this account was already marked Exact, so two tickets here differ
            // and name different trades.
            if (!t.ticket.empty() && !s.ticket.empty()) continue;
            if (!quantities_equal(t.qty, s.qty)) continue;
            // The limit is inclusive: 09:30:00 and 09:31:00 are close, 09:31:01 is too late.
            if (std::llabs(*seconds - candidate.seconds) > 60) continue;
            if (!prices_close(t.entry, s.entry, tick) || !prices_close(t.exit, s.exit, tick)) continue;
            marks[i] = DuplicateMark::Possible;
            break;
        }
    }
    return marks;
}

// Builds the same added members as append_duplicate_row does as text; a change to one belongs in
// the other.
Json duplicate_row(const Trade& trade, DuplicateMark mark) {
    Json row = serialize_trade(trade);
    row["lots"] = trade.qty ? finite_or_null(*trade.qty) : Json(nullptr);
    row["_isDupe"] = mark == DuplicateMark::Exact;
    row["_possibleDupe"] = mark == DuplicateMark::Possible;
    auto pnl = resolved_trade_pnl(trade);
    row["resolvedPnl"] = pnl ? finite_or_null(*pnl) : Json(nullptr);
    return row;
}

void append_duplicate_row(std::string& out, const Trade& trade, DuplicateMark mark, std::string_view fills_text) {
    out.push_back('{');
    // The text that follows starts with a comma, so this call must leave at least one member and
    // no trailing comma.
    append_trade_members(out, trade, fills_text);
    out += ",\"lots\":";
    append_json_float(out, trade.qty);
    out += mark == DuplicateMark::Exact ? ",\"_isDupe\":true" : ",\"_isDupe\":false";
    out += mark == DuplicateMark::Possible ? ",\"_possibleDupe\":true" : ",\"_possibleDupe\":false";
    out += ",\"resolvedPnl\":";
    append_json_float(out, resolved_trade_pnl(trade));
    out.push_back('}');
}

// Needs a mark for each built trade, in the same order; the index is not checked.
Json mark_duplicates(std::span<const Trade> built, std::span<const DuplicateMark> marks) {
    Json rows = Json::array();
    rows.get_ref<Json::array_t&>().reserve(built.size());
    for (std::size_t i = 0; i < built.size(); ++i) rows.push_back(duplicate_row(built[i], marks[i]));
    return rows;
}

// The prefix keeps ticket keys apart from the "sig:" keys in the same map. Callers test for a
// ticket first, so the empty key is never stored or looked up.
std::string ticket_key(const Trade& trade) {
    return trade.ticket.empty() ? std::string() : "ticket:" + account_key(trade.account, trade.ticket);
}

// A trade with an override is filed under its ticket and its fingerprint, where it has them.
// try_emplace keeps the first value, so the earlier stored trade wins when two share a key.
std::unordered_map<std::string, std::string> index_trades_by_key(std::span<const Trade> stored) {
    std::unordered_map<std::string, std::string> overrides;
    for (const auto& t : stored) {
        if (!t.outcome_override) continue;
        if (!t.ticket.empty()) overrides.try_emplace(ticket_key(t), *t.outcome_override);
        if (t.entry) overrides.try_emplace("sig:" + account_key(t.account, trade_fingerprint(t)), *t.outcome_override);
    }
    return overrides;
}

// The ticket decides before the fingerprint. There is no fallback account here: the trade must
// already carry the account its stored twin has, or neither key matches.
std::optional<std::string> find_by_signature(const std::unordered_map<std::string, std::string>& overrides,
                                             const Trade& trade) {
    if (!trade.ticket.empty())
        if (auto hit = overrides.find(ticket_key(trade)); hit != overrides.end()) return hit->second;
    if (trade.entry)
        if (auto hit = overrides.find("sig:" + account_key(trade.account, trade_fingerprint(trade))); hit != overrides.end())
            return hit->second;
    return std::nullopt;
}

}  // namespace quillmark
