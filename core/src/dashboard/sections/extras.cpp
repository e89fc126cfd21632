// What the command adds to the finished reply: the account objects' currency, time zone and cost
// members, the three tag lists with their uses, and the execution grade of recent
// trades; plus the mistake tag labels the sections share.
#include "dashboard/sections.h"
#include "quillmark/recap_story.h"
#include "quillmark/settings.h"
#include "quillmark/trades.h"

namespace quillmark::dashboard {
namespace {

// A missing member and one that isn't a string both read as an empty string, so a numeric id is
// treated like no id. Callers check that `object` is a JSON object before they pass it.
std::string text_or_empty(const Json& object, std::string_view key) {
    auto found = object.find(std::string(key));
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Gives a pointer into the map, or null when the key is absent, so a lookup never inserts an
// entry. The pointer is good only while the map lives and keeps that entry.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, const std::string& key) {
    auto found = map.find(key);
    return found != map.end() ? &found->second : nullptr;
}

Json numbers_by_root(const std::map<std::string, double>& values) {
    Json object = Json::object();
    for (const auto& [root, value] : values) append(object, root, finite_or_null(value));
    return object;
}

using UseCounts = std::map<std::string_view, std::int64_t>;

// Uses find rather than operator[], so a tag no trade carries reads as 0 and the map stays
// unchanged.
std::int64_t count_of(const UseCounts& uses, const std::string& id) {
    auto found = uses.find(id);
    return found != uses.end() ? found->second : 0;
}

// `uses` counts the selected account's trades, which its pages show and open; `usesAllAccounts` counts
// every trade, since a tag is shared by the accounts and one still on any trade cannot be deleted.
template <typename IdsOf>
Json tags_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades, const std::string& selector,
                    IdsOf ids_of) {
    // The keys are views of the id strings held by the trades, not copies. `ids_of` must therefore
    // hand over references to strings stored in the trade, never temporaries.
    UseCounts selected;
    UseCounts every;
    for (const Trade& trade : trades) {
        // Tested once per trade, before its ids are walked, because one trade can report several
        // ids. A tag on 3 trades, 2 of them in the selected account, ends with `uses` 2 and
        // `usesAllAccounts` 3.
        const bool counted = passes_account(trade, selector);
        ids_of(trade, [&](const std::string& id) {
            ++every[id];
            if (counted) ++selected[id];
        });
    }
    Json list = Json::array();
    // The rows follow the order of `tags`, and unused tags keep their row with zeros. An id found
    // on trades but missing from `tags` gets no row.
    for (const JournalTag& tag : tags) {
        Json object = journal_tag_to_json(tag);
        append(object, "uses", count_of(selected, tag.id));
        append(object, "usesAllAccounts", count_of(every, tag.id));
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace

MistakeTagLabels mistake_tag_labels(const Json& journal_tags) {
    MistakeTagLabels labels;
    // The defaults go in first so that an entry of `journal_tags` with the same id replaces the
    // default label; the reverse order would undo the user's wording. Of two entries with one id,
    // the later wins.
    for (const JournalTag& tag : default_mistake_tags()) labels[tag.id] = tag.label;
    if (journal_tags.is_array())
        for (const Json& tag : journal_tags)
            if (tag.is_object()) labels[text_or_empty(tag, "id")] = text_or_empty(tag, "label");
    return labels;
}

// Changes the accounts in place, looking up each part of `extras` by account id. Every account
// object receives all eight members, with a fallback where a map has no entry, so readers needn't
// test for their presence.
void add_account_extras(Json& accounts, const AccountExtras& extras) {
    if (!accounts.is_array()) return;
    for (Json& account : accounts) {
        if (!account.is_object()) continue;
        const std::string id = text_or_empty(account, "id");
        const std::string* currency = find_in(extras.currencies, id);
        const std::string* timezone = find_in(extras.timezones, id);
        const AccountCosts* costs = find_in(extras.costs, id);
        const RateCostCounts* rates = find_in(extras.rate_costs, id);
        account["currency"] = currency ? *currency : "USD";
        account["fileTimezone"] = timezone ? *timezone : "local";
        // Null means no rate per contract is set, whether the account has no cost entry or an
        // entry without that rate.
        account["commissionPerContract"] = costs && costs->per_contract ? finite_or_null(*costs->per_contract) : Json();
        account["commissionPerRoot"] = costs ? numbers_by_root(costs->per_root) : Json::object();
        account["commissionsSkipped"] = costs ? costs->skipped : false;
        account["pointValues"] = costs ? numbers_by_root(costs->point_values) : Json::object();
        account["tradesBeforeCommissions"] = rates ? rates->before_commissions : 0;
        account["tradesWithRateCommissions"] = rates ? rates->with_rate : 0;
    }
}

Json mistake_tags_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector) {
    // `count` is taken by value, but it captures the two count maps by reference, so the copy
    // still updates the caller's totals.
    return tags_with_uses(tags, trades, selector, [](const Trade& trade, auto count) {
        for (const std::string& id : trade.mistakes) count(id);
    });
}

Json context_tags_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector) {
    return tags_with_uses(tags, trades, selector, [](const Trade& trade, auto count) {
        for (const std::string& id : trade.context) count(id);
    });
}

Json exit_reasons_with_uses(const std::vector<JournalTag>& tags, const std::vector<Trade>& trades,
                            const std::string& selector) {
    return tags_with_uses(tags, trades, selector, [](const Trade& trade, auto count) {
        // A trade has at most one exit reason, and an empty one means none, so it isn't counted
        // under an empty id.
        if (!trade.exit_reason.empty()) count(trade.exit_reason);
    });
}

void add_recent_trade_grades(Json& recent_trades, const std::vector<Trade>& trades, const Json& settings) {
    if (!recent_trades.is_array()) return;
    const bool mindset_on = mindset_counted(settings);
    std::map<std::int64_t, const Trade*> by_row;
    // The map holds pointers into `trades`, which must stay unchanged during the call. emplace
    // keeps the first trade should two share a row index.
    for (const Trade& trade : trades) by_row.emplace(trade.row_index, &trade);
    for (Json& row : recent_trades) {
        if (!row.is_object()) continue;
        // Starts as null and is written to each row object at the end, so a row with no matching
        // trade, no journal or no grade level shows null instead of lacking the member.
        Json execution = nullptr;
        auto row_index = row.find("rowIndex");
        if (row_index != row.end() && row_index->is_number_integer()) {
            auto found = by_row.find(row_index->get<std::int64_t>());
            if (found != by_row.end() && trade_has_journal(*found->second))
                if (auto grade = trade_day_grade(*found->second, mindset_on); grade && grade->level)
                    execution = *grade->level;
        }
        row["execution"] = std::move(execution);
    }
}

}  // namespace quillmark::dashboard
