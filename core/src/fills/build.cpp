// Trades from the fills of one import, against what earlier imports of the account left behind:
// fill ids already imported, positions still open, and fills already part of stored trades.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "fills/time_text.h"
#include "quillmark/json_writing.h"
#include "quillmark/brokers.h"
#include "quillmark/fills.h"
#include "quillmark/instruments.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

struct ViewPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
        return std::hash<std::string_view>{}(k.first) * 31 + std::hash<std::string_view>{}(k.second);
    }
};

struct PairHash {
    std::size_t operator()(const PositionKey& k) const {
        return std::hash<std::string>{}(k.first) * 31 + std::hash<std::string>{}(k.second);
    }
};

bool same_execution(const Fill& fresh, const Fill& stored) {
    auto a = wall_time_seconds(fresh.time, false), b = wall_time_seconds(stored.time, false);
    if (a && b) {
        if (std::llabs(*a - *b) > 60) return false;
    } else if (fresh.time != stored.time) {
        return false;
    }
    if (fresh.account != stored.account || symbol_key(fresh.symbol) != symbol_key(stored.symbol)) return false;
    if (fresh.buy != stored.buy) return false;
    if (std::fabs(whole_quantity(fresh) - whole_quantity(stored)) >= FILL_EPSILON) return false;
    const FuturesSpec* contract = futures_spec(fresh.symbol);
    double tolerance = contract ? contract->tick_size / 2 : 1e-4 * std::fabs(fresh.price);
    return std::fabs(fresh.price - stored.price) <= tolerance + FILL_EPSILON;
}

// New fills without ids that stay open but repeat executions of stored trades: their keys.
Result<std::unordered_set<std::string>> keys_already_in_stored_trades(Database& db, const FillBuild& build,
                                                                     const MatchedFills& matched) {
    std::unordered_set<std::string> matched_keys;
    QM_TRY_ASSIGN(stored, select_trades(db));
    std::vector<Fill> candidates = stored_position_fills(stored, build.groups);
    std::unordered_set<std::string> new_keys;
    for (const auto& f : build.fills) new_keys.insert(f.key);
    for (const auto& position : matched.open_positions) {
        for (const auto& f : position.fills) {
            if (candidates.empty()) return matched_keys;
            if (!f.id.empty() || !new_keys.contains(f.key) || matched_keys.contains(f.key)) continue;
            auto hit = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const Fill& c) { return same_execution(f, c); });
            if (hit == candidates.end()) continue;
            *hit = std::move(candidates.back());
            candidates.pop_back();
            matched_keys.insert(f.key);
        }
    }
    return matched_keys;
}

void apply_matched(FillBuild& build, MatchedFills&& matched) {
    build.trades = std::move(matched.trades);
    build.pairings = std::move(matched.pairings);
    build.open_positions = std::move(matched.open_positions);
    build.warnings = std::move(matched.warnings);
}

// True when the stored earlier state can go one level down inside a new state and the whole still
// reads within the one depth limit: it is read where it will stand, as a member of a container.
bool nestable_previous(const std::string& previous) {
    std::string nested;
    nested.reserve(previous.size() + 2);
    nested.push_back('[');
    nested += previous;
    nested.push_back(']');
    return read_json(nested, RepeatedMembers::KeepLast).has_value();
}

// The `previous` text of a rewritten row: its fills, the batch that wrote them and that batch's own
// earlier state, so that undoing imports one after another walks the row back step by step. An
// earlier state that does not read as JSON, or that would nest deeper than readers go, is dropped:
// the undo then restores only this step.
std::string previous_state_text(const std::string& fills_text, const FillBuild::StoredRow& row) {
    std::string out = "{\"fills\":" + fills_text + ",\"batchId\":";
    if (row.batch_id) append_json_quoted(out, *row.batch_id);
    else out += "null";
    out += ",\"previous\":";
    if (row.previous && nestable_previous(*row.previous)) out += *row.previous;
    else out += "null";
    out.push_back('}');
    return out;
}

}  // namespace

std::pair<std::string, std::string> trade_symbol_side_key(const Trade& trade) {
    return {symbol_key(trade.symbol), parse_side(trade.side)};
}

std::vector<Fill> stored_position_fills(std::span<const Trade> trades, std::span<const PositionKey> positions) {
    std::set<PositionKey> wanted(positions.begin(), positions.end());
    std::vector<Fill> fills;
    for (const auto& trade : trades) {
        if (!wanted.contains({trade.account, symbol_key(trade.symbol)})) continue;
        auto rebuilt = parse_trade_fills(trade);
        fills.insert(fills.end(), std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
    }
    return fills;
}

namespace {

// Keeps the fills that were neither imported before nor repeated in the file, accounts filled in.
// A list the caller gives up is kept in place: the kept fills close up over the left-out ones and
// the list itself becomes the build's, so no fill is copied or moved to a new list.
template <class Fills>
Status keep_new_fills(Database& db, FillBuild& build, Fills& fills, std::string_view account_id) {
    constexpr bool in_place = std::is_same_v<Fills, std::vector<Fill>>;
    std::unordered_map<std::string, std::unordered_set<std::string>> imported_ids;
    // Views into the kept fills, which stay where they are once kept: the list is not grown again
    // (in place), or is sized up front.
    std::unordered_set<std::pair<std::string_view, std::string_view>, ViewPairHash> seen;
    if constexpr (!in_place) build.fills.reserve(fills.size());
    seen.reserve(fills.size());
    std::size_t kept = 0;
    for (auto& input : fills) {
        if (!input.id.empty()) {
            const std::string_view account = input.account.empty() ? account_id : std::string_view(input.account);
            if (seen.contains({account, input.id})) {
                ++build.skipped;
                continue;
            }
            auto found = imported_ids.find(std::string(account));
            if (found == imported_ids.end()) {
                std::unordered_set<std::string> ids;
                QM_TRY(db.query("SELECT fill_id FROM import_fill_ids WHERE account_id=?1", {std::string(account)},
                                [&](const Row& r) -> Status {
                                    ids.insert(r.get_text(0));
                                    return {};
                                }));
                found = imported_ids.emplace(std::string(account), std::move(ids)).first;
            }
            if (found->second.contains(input.id)) {
                ++build.skipped;
                continue;
            }
        }
        Fill* f = nullptr;
        if constexpr (in_place) {
            f = &fills[kept];
            if (f != &input) *f = std::move(input);
        } else {
            f = &build.fills.emplace_back(input);
        }
        ++kept;
        if (f->account.empty()) f->account = std::string(account_id);
        if (!f->id.empty()) seen.insert({f->account, f->id});
    }
    if constexpr (in_place) {
        fills.resize(kept);
        build.fills = std::move(fills);
    }
    return {};
}

Result<FillBuild> match_kept_fills(Database& db, FillBuild build, PairingForm form) {
    std::unordered_set<PositionKey, PairHash> grouped;
    for (const auto& f : build.fills) {
        PositionKey key{f.account, symbol_key(f.symbol)};
        if (grouped.insert(key).second) build.groups.push_back(std::move(key));
    }

    std::vector<Fill> carried;
    for (const auto& group : build.groups) {
        std::optional<std::string> text;
        FillBuild::StoredRow row;
        QM_TRY(db.query("SELECT fills,batch_id,previous FROM pending_fills WHERE account_id=?1 AND symbol=?2",
                        {group.first, group.second}, [&](const Row& r) -> Status {
                            text = r.get_text(0);
                            row.batch_id = r.get_opt_text(1);
                            row.previous = r.get_opt_text(2);
                            return {};
                        }));
        if (!text) continue;
        QM_TRY_ASSIGN(open_fills, deserialize_fills(*text));
        if (!open_fills.empty()) ++build.carried_groups;
        carried.insert(carried.end(), std::make_move_iterator(open_fills.begin()),
                       std::make_move_iterator(open_fills.end()));
        build.previous.emplace(group, std::move(*text));
        build.previous_rows.emplace(group, std::move(row));
    }

    if (!carried.empty()) {
        std::unordered_set<std::string> carried_keys;
        for (const auto& f : carried)
            if (!f.key.empty()) carried_keys.insert(f.key);  // an empty key is no key: it repeats nothing
        auto before = build.fills.size();
        drop_fills_with_keys(build.fills, carried_keys);
        build.skipped += before - build.fills.size();
    }

    MatchedFills matched = match_fills_into_trades(carried, build.fills, form);
    bool any_without_id = std::any_of(build.fills.begin(), build.fills.end(), [](const Fill& f) { return f.id.empty(); });
    if (any_without_id && !matched.open_positions.empty()) {
        QM_TRY_ASSIGN(repeated, keys_already_in_stored_trades(db, build, matched));
        if (!repeated.empty()) {
            drop_fills_with_keys(build.fills, repeated);
            build.skipped += repeated.size();
            matched = match_fills_into_trades(carried, build.fills, form);
        }
    }
    apply_matched(build, std::move(matched));
    return build;
}

}  // namespace

Result<FillBuild> build_trades_from_fills(Database& db, std::span<const Fill> fills, std::string_view account_id,
                                          PairingForm form) {
    FillBuild build;
    QM_TRY(keep_new_fills(db, build, fills, account_id));
    return match_kept_fills(db, std::move(build), form);
}

Result<FillBuild> build_trades_from_fills(Database& db, std::vector<Fill>&& fills, std::string_view account_id,
                                          PairingForm form) {
    FillBuild build;
    auto kept = keep_new_fills(db, build, fills, account_id);
    std::vector<Fill>().swap(fills);
    QM_TRY(kept);
    return match_kept_fills(db, std::move(build), form);
}

void complete_fill_trades(const Json& mapping, std::vector<Trade>& trades, std::span<const Fill> fills,
                          std::span<const TradePairings> pairings) {
    bool format_named = false;
    if (mapping.is_object()) {
        auto format = mapping.find("format");
        format_named = format != mapping.end() && format->is_string() &&
                       find_statement_format(format->get_ref<const std::string&>()) != nullptr;
    }
    // Stops and targets come only from statement readers; without any, the look-up below finds nothing.
    const bool any_levels = std::any_of(fills.begin(), fills.end(), [](const Fill& f) { return f.stop || f.target; });
    std::unordered_map<std::string_view, const Fill*> first_by_id;
    if (any_levels)
        for (const auto& f : fills)
            if (!f.id.empty()) first_by_id.try_emplace(f.id, &f);
    for (std::size_t i = 0; i < trades.size(); ++i) {
        Trade& trade = trades[i];
        if (format_named) {
            std::string key = position_symbol_key(trade.symbol);
            if (key != trade.symbol) {
                trade.symbol_raw = std::move(trade.symbol);
                trade.symbol = std::move(key);
            }
        }
        if (!any_levels) continue;
        const std::string* open_id = nullptr;
        if (i < pairings.size()) {
            open_id = &pairings[i].first_open_fill_id;
        } else {
            if (!trade.fills.is_array() || trade.fills.empty() || !trade.fills.front().is_object()) continue;
            auto member = trade.fills.front().find("openFillId");
            if (member == trade.fills.front().end() || !member->is_string()) continue;
            open_id = &member->get_ref<const std::string&>();
        }
        auto opening = first_by_id.find(*open_id);
        if (opening == first_by_id.end()) continue;
        if (!trade.initial_stop) trade.initial_stop = opening->second->stop;
        if (!trade.target) trade.target = opening->second->target;
    }
}

Status save_fill_ids_and_pending_fills(Database& db, const FillBuild& build, std::string_view batch_id) {
    {
        // One statement for every fill id, bound anew per row.
        QM_TRY_ASSIGN(insert_id, db.prepare("INSERT OR IGNORE INTO import_fill_ids VALUES (?1,?2,?3)"));
        QM_TRY(insert_id.bind_text(3, batch_id));
        auto insert = [&](std::string_view account, std::string_view id) -> Status {
            QM_TRY(insert_id.bind_borrowed_text(1, account));
            QM_TRY(insert_id.bind_borrowed_text(2, id));
            QM_TRY(insert_id.run());
            return insert_id.reset();
        };
        for (const auto& f : build.fills)
            if (!f.id.empty()) QM_TRY(insert(f.account, f.id));
        for (const auto& [account, id] : build.fill_ids) QM_TRY(insert(account, id));
    }
    for (const auto& group : build.groups) {
        auto position = std::find_if(build.open_positions.begin(), build.open_positions.end(), [&](const OpenPosition& p) {
            return p.account == group.first && symbol_key(p.symbol) == group.second;
        });
        auto previous = build.previous.find(group);
        const bool open = position != build.open_positions.end();
        if (!open && previous == build.previous.end()) continue;
        std::string fills_text = open ? serialize_fills(position->fills) : "[]";
        std::optional<std::string> previous_text;
        if (previous != build.previous.end()) {
            auto row = build.previous_rows.find(group);
            previous_text = previous_state_text(previous->second,
                                                row != build.previous_rows.end() ? row->second : FillBuild::StoredRow{});
        }
        QM_TRY(db.execute("INSERT INTO pending_fills VALUES (?1,?2,?3,?4,?5) ON CONFLICT(account_id,symbol) DO UPDATE "
                          "SET fills=excluded.fills, batch_id=excluded.batch_id, previous=excluded.previous",
                          {group.first, group.second, fills_text, batch_id, previous_text}));
    }
    return {};
}

}  // namespace quillmark
