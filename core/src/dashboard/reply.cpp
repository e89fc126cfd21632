// The dashboard command: every input loaded once, the view selected, and the reply assembled
// member by member in its fixed order.
#include <algorithm>
#include <future>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "dashboard/judgements.h"
#include "dashboard/lists.h"
#include "dashboard/pieces.h"
#include "dashboard/sections.h"
#include "dashboard/view.h"
#include "quillmark/accounts.h"
#include "quillmark/dashboard_delivery.h"
#include "quillmark/held_trades.h"
#include "quillmark/data_version.h"
#include "quillmark/insights.h"
#include "quillmark/json_writing.h"
#include "quillmark/large_memory.h"
#include "quillmark/mistakes.h"
#include "quillmark/rules.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"
#include "quillmark/trade_scores.h"
#include "quillmark/trade_text.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

using namespace dashboard;

struct Inputs {
    // Every trade with its fills texts, as read (or held) for this command.
    std::shared_ptr<const TradesRead> held;
    const std::vector<Trade>& trades() const { return held->read.trades; }
    const std::vector<std::string>& fills_texts() const { return held->read.fills_texts; }
    std::vector<JournalDay> journal;
    std::vector<Recap> recaps;
    std::vector<Strategy> strategies;
    Json settings;
    std::map<std::string, double> balances;
    std::map<std::string, std::string> names;
    std::vector<JournalTag> mistake_tags;
    DashboardFilter filter;
    std::vector<SessionWindow> session_windows;
    RuleBreaks rule_breaks;
    std::string selector;
    std::optional<Json> pending_migration;
    NaiveDate today;
};

// The stored balance migration while no account has taken the old balance yet.
std::optional<Json> pending_balance_migration(const Json& settings) {
    auto found = settings.find("startingBalanceMigration");
    if (found == settings.end()) return std::nullopt;
    if (found->is_object()) {
        auto assigned = found->find("assignedTo");
        if (assigned != found->end() && !assigned->is_null()) return std::nullopt;
    }
    return *found;
}

std::optional<Json> setting(const Json& settings, std::string_view key) {
    auto found = settings.find(std::string(key));
    return found != settings.end() ? std::optional<Json>(*found) : std::nullopt;
}

std::string account_display_name(const std::map<std::string, std::string>& names, const std::string& id) {
    if (auto found = names.find(id); found != names.end() && !trim_unicode(found->second).empty()) return found->second;
    return id.empty() ? std::string("Unassigned") : id;
}

// Five pieces of 8, 4, 4, 4 and 12 hexadecimal digits split at "-".
bool has_uuid_shape(std::string_view id) {
    static constexpr std::size_t PIECES[] = {8, 4, 4, 4, 12};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t k = 0; k < PIECES[i]; ++k, ++at)
            if (at >= id.size() || !std::isxdigit(static_cast<unsigned char>(id[at]))) return false;
        if (i < 4 && (at >= id.size() || id[at++] != '-')) return false;
    }
    return at == id.size();
}

Json accounts_list(const Inputs& in) {
    std::map<std::string, std::int64_t> counts;
    for (const Trade& trade : in.trades()) ++counts[trade.account];
    for (const auto& [id, name] : in.names) counts.try_emplace(id, 0);
    Json list = Json::array();
    int unnamed = 0;
    for (const auto& [id, count] : counts) {
        std::string name = account_display_name(in.names, id);
        if (name == id && has_uuid_shape(id)) name = fmt::format("Account {}", ++unnamed);
        Json account = Json::object();
        append(account, "id", id);
        append(account, "name", std::move(name));
        append(account, "tradeCount", count);
        auto balance = in.balances.find(id);
        append(account, "startingBalance", balance != in.balances.end() ? finite_or_null(balance->second) : Json());
        list.push_back(std::move(account));
    }
    return list;
}

bool strategy_name_selected(const Json& name, const StrategySet& set) {
    const std::string text = name.is_string() ? name.get<std::string>() : std::string();
    return set.contains(text) || (text == "(untagged)" && set.contains("__untagged__"));
}

void keep_selected(Json& list, const StrategySet& set) {
    if (!list.is_array()) return;
    Json kept = Json::array();
    for (Json& item : list) {
        static const Json NO_NAME = nullptr;
        const Json& name = item.is_object() && item.contains("name") ? item["name"] : NO_NAME;
        if (strategy_name_selected(name, set)) kept.push_back(std::move(item));
    }
    list = std::move(kept);
}

Json balance_object(const Inputs& in, const Selection& sel, const TradePnls& list, const DayRange& range) {
    MoneySum net;
    for (const auto& item : list) net += item.pnl;
    Json missing = Json::array();
    for (const auto& id : sel.missing_accounts) {
        Json account = Json::object();
        append(account, "id", id);
        append(account, "name", account_display_name(in.names, id));
        missing.push_back(std::move(account));
    }
    const bool ends_before = range && range->second < in.today;
    Json balance = Json::object();
    append(balance, "startingBalance", sel.balance_known ? finite_or_null(sel.starting_balance.value()) : Json());
    append(balance, "includedAccounts", sel.accounts);
    append(balance, "missingAccounts", std::move(missing));
    append(balance, "priorPnl", finite_or_null(sel.prior_pnl.value()));
    append(balance, "equityStart", sel.equity_start ? finite_or_null(*sel.equity_start) : Json());
    append(balance, "netProfit", finite_or_null(net.value()));
    MoneySum current_equity = net;
    current_equity += sel.equity_start.value_or(0.0);
    append(balance, "currentEquity", sel.equity_start ? finite_or_null(current_equity.value()) : Json());
    append(balance, "asOf", format_date(range && range->second < in.today ? range->second : in.today));
    append(balance, "rangeEndsBeforeToday", ends_before);
    append(balance, "legacy", in.pending_migration ? *in.pending_migration : Json());
    return balance;
}

bool has_realized_r(const Trade& trade) {
    return trade_r_values(trade.side, trade.entry, trade.exit, trade.initial_stop, trade.target).realized_r.has_value();
}

Json r_coverage(const TradeRefs& view) {
    std::int64_t with_r = 0;
    for (const Trade* trade : view) with_r += has_realized_r(*trade);
    Json coverage = Json::object();
    append(coverage, "withR", with_r);
    append(coverage, "total", view.size());
    return coverage;
}

Json journal_tags(const Inputs& in) { return mistake_tags_with_uses(in.mistake_tags, in.trades(), in.selector); }

Json strategy_options(const Inputs& in) {
    std::int64_t untagged = 0;
    std::map<std::string, std::int64_t> counts;
    for (const Trade& trade : in.trades()) {
        if (!passes_account(trade, in.selector)) continue;
        std::string setup = trim_unicode(trade.setup);
        if (setup.empty())
            ++untagged;
        else
            ++counts[std::move(setup)];
    }
    auto option = [](std::string name, std::int64_t trades, std::string color, bool defined) {
        Json object = Json::object();
        append(object, "name", std::move(name));
        append(object, "trades", trades);
        append(object, "color", std::move(color));
        append(object, "defined", defined);
        return object;
    };
    Json options = Json::array();
    for (const Strategy& strategy : in.strategies) {
        std::int64_t trades = 0;
        if (auto found = counts.find(trim_unicode(strategy.name)); found != counts.end()) {
            trades = found->second;
            counts.erase(found);
        }
        options.push_back(option(strategy.name, trades, strategy.color, true));
    }
    for (const auto& [name, trades] : counts) options.push_back(option(name, trades, "", false));
    Json object = Json::object();
    append(object, "strategies", std::move(options));
    append(object, "untagged", untagged);
    append(object, "untaggedValue", "__untagged__");
    return object;
}

Json filter_echo(const Inputs& in, const DayRange& range, const StrategySet& set, const Selection& sel) {
    const bool timed = in.filter.range != DashboardRange::All;
    Json echo = Json::object();
    append(echo, "range", dashboard_range_name(in.filter.range));
    append(echo, "start", range ? Json(format_date(range->first)) : Json());
    append(echo, "end", range ? Json(format_date(range->second)) : Json());
    append(echo, "label", dashboard_range_label(in.filter.range, range));
    append(echo, "strategies", std::vector<std::string>(set.begin(), set.end()));
    append(echo, "active", timed || !set.empty());
    append(echo, "timeActive", timed);
    append(echo, "strategyActive", !set.empty());
    append(echo, "matchedTrades", sel.view.size());
    append(echo, "accountTrades", sel.account_trades);
    append(echo, "today", format_date(in.today));
    return echo;
}

Json recent_trades(const TradeBook& book, const TradeRefs& view) {
    Json rows = Json::array();
    const std::size_t count = std::min<std::size_t>(view.size(), 30);
    for (std::size_t i = 0; i < count; ++i) {
        const Trade& trade = *view[view.size() - 1 - i];
        const TradeFacts& facts = book.of(&trade);
        auto time = trade_time_of_day(trade);
        auto r = trade_r_values(trade.side, trade.entry, trade.exit, trade.initial_stop, trade.target).realized_r;
        Json row = Json::object();
        append(row, "rowIndex", trade.row_index);
        append(row, "date", facts.day_key);
        append(row, "timestamp", trade.entry_time.empty() ? trade.date : trade.entry_time);
        append(row, "symbol", trade.symbol);
        append(row, "side", parse_side(trade.side));
        append(row, "pnl", facts.pnl ? finite_or_null(*facts.pnl) : Json());
        append(row, "outcome", outcome_json(trade));
        append(row, "accountId", trade.account);
        append(row, "setup", trim_unicode(trade.setup));
        append(row, "time", time ? Json(fmt::format("{:02}:{:02}", *time / 3600, *time / 60 % 60)) : Json());
        append(row, "realizedR", r ? finite_or_null(*r) : Json());
        append(row, "journalled", trade_has_journal(trade));
        append(row, "execution", nullptr);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Trades grouped by day key in the order their days first come, as `dailyTrades` groups its rows.
using DayTrades = std::vector<std::pair<std::string, TradeRefs>>;

DayTrades trades_by_day(const TradeBook& book, const TradeRefs& view) {
    DayTrades days;
    std::unordered_map<std::string_view, std::size_t> slots;
    for (const Trade* trade : view) {
        const std::string& key = book.of(trade).day_key;
        auto [slot, added] = slots.try_emplace(key, days.size());
        if (added) days.emplace_back(key, TradeRefs());
        days[slot->second].second.push_back(trade);
    }
    return days;
}

// `dailyTrades` with only the row members compute_insights reads, as the full rows hold them.
Json insight_rows(const TradeBook& book, const DayTrades& days) {
    Json daily = Json::object();
    daily.get_ref<Json::object_t&>().reserve(days.size());
    for (const auto& [key, trades] : days) {
        Json rows = Json::array();
        rows.get_ref<Json::array_t&>().reserve(trades.size());
        for (const Trade* trade : trades) {
            const std::optional<double>& pnl = book.of(trade).pnl;
            Json row = Json::object();
            row.get_ref<Json::object_t&>().reserve(7);
            append(row, "pnl", pnl ? finite_or_null(*pnl) : Json());
            append(row, "outcome", outcome_json(*trade));
            append(row, "emotionalState", trade->emotional_state);
            append(row, "entryQuality", finite_or_null(trade->entry_quality));
            append(row, "riskFollowed", trade->risk_followed ? Json(*trade->risk_followed) : Json());
            append(row, "setup", trade->setup);
            append(row, "symbol", trade->symbol);
            rows.push_back(std::move(row));
        }
        append(daily, key, std::move(rows));
    }
    return daily;
}

// Which reply is built: the whole one, or its summary, whose per-trade members (those the rows part
// carries) are left null and never computed.
enum class Build { Whole, Summary };

// The reply with everything in its place but the `dailyTrades` rows, which carry every trade of the
// view and are written straight into the reply's text.
struct Assembled {
    Json reply;
    TradeBook book;
    TradeRefs view;
    TradePnls list;
    DayRange range;
    std::optional<double> equity_start;
};

Result<Assembled> build_dashboard(const Inputs& in, Build build) {
    const bool whole = build == Build::Whole;
    QM_TRY_ASSIGN(range, resolve_dashboard_range(in.filter, in.today));
    TradeBook book = make_trade_book(in.trades());
    const StrategySet set = strategy_set(in.filter.strategies);
    Selection sel = select_view_trades(book, in.selector, set, range, in.balances);
    TradePnls list = view_trade_list(book, sel.view);
    Json tags = journal_tags(in);
    const MistakeTagLabels labels = mistake_tag_labels(tags);
    const std::vector<SessionWindow>& windows =
        in.session_windows.empty() ? default_session_windows() : in.session_windows;

    // The longest sections are worked out each on a thread of its own while the rest are here; they go
    // into the reply at their places.
    auto process_part = std::async(std::launch::async, [&] {
        Json process = process_section(book, sel.view, list, labels, in.strategies, in.rule_breaks);
        append(process, "dayNotes", day_notes(book, sel.view, in.journal));
        return process;
    });
    auto review_part = std::async(std::launch::async, [&] { return review_insight(list, labels, windows); });
    auto cost_part = std::async(std::launch::async, [&] {
        return mistake_cost_section(
            {book, sel.view, list, in.selector, set, in.filter.range, range, sel.equity_start, in.today}, labels, whole);
    });
    std::future<Json> details_part, page_part;
    if (whole) {
        details_part = std::async(std::launch::async, [&] { return strategy_details(list, in.strategies); });
        page_part = std::async(std::launch::async, [&] {
            return strategy_page_section(list, in.strategies, labels, windows, in.filter.confluence_view);
        });
    }

    Json reply = dashboard_statistics_without_rows(sel.view, in.journal, in.strategies, in.today);
    build_dashboard_view(reply, book, sel.view, in.strategies, in.today, sel.equity_start);
    reply["dailyTrades"] = insight_rows(book, trades_by_day(book, sel.view));
    reply["insights"] = compute_insights(reply);
    reply["dailyTrades"] = nullptr;
    Json strategies = Json::array();
    for (const Strategy& strategy : in.strategies) strategies.push_back(strategy_to_json(strategy));
    reply["strategies"] = std::move(strategies);
    reply["accounts"] = accounts_list(in);
    reply["selectedAccount"] = in.selector;
    if (!set.empty()) {
        keep_selected(reply["strategyOverview"], set);
        if (auto summary = reply.find("strategySummary"); summary != reply.end() && summary->is_object())
            if (auto rows = summary->find("rows"); rows != summary->end()) keep_selected(*rows, set);
    }

    const CalendarDays days = calendar_days(book, sel.view);
    add_chart_details(reply["charts"], days, book, list, range, sel.equity_start, in.today, whole);
    Json calendar = Json::object();
    for (const auto& [key, day] : days) append(calendar, key, day);
    reply["calendarDays"] = std::move(calendar);
    reply["balance"] = balance_object(in, sel, list, range);

    reply["drawdown"] = sel.equity_start ? drawdown_summary(list, *sel.equity_start, "equity", whole)
                                         : drawdown_summary(list, 0.0, "pnl", whole);
    reply["rCoverage"] = r_coverage(sel.view);
    reply["journalTags"] = std::move(tags);
    reply["process"] = process_part.get();
    reply["reviewInsight"] = review_part.get();
    reply["mistakeCost"] = cost_part.get();
    reply["tradingScore"] = trading_score(list, process_discipline_score(reply["process"]));
    reply["timeSession"] = time_session_breakdown(list, windows);
    reply["symbols"] = symbol_breakdown(list);
    reply["streaks"] = win_loss_streaks(list);
    reply["habitStreaks"] = habit_streaks(list);
    reply["direction"] = direction_breakdown(list);
    reply["scoreTrends"] = score_trends(scoped_trades(book, in.selector, set), in.today, in.strategies, in.rule_breaks);
    reply["scores"] = score_cards(reply["process"], reply["tradingScore"], reply["scoreTrends"]);
    reply["recentTrades"] = recent_trades(book, sel.view);
    reply["strategyOptions"] = strategy_options(in);
    reply["journalStatus"] = journal_status(book, in.selector, in.recaps, in.today);
    reply["strategyDetails"] = whole ? details_part.get() : Json();
    reply["strategyPage"] = whole ? page_part.get() : Json();
    reply["filter"] = filter_echo(in, range, set, sel);
    return Assembled{std::move(reply), std::move(book), std::move(sel.view), std::move(list), range, sel.equity_start};
}

// The settings, read once for the whole reply, and the trades derived under them: the one read of
// each table (or the read held at this data version), by the caller before the rest is assembled.
Status load_view_trades(Database& db, HeldTrades* held, Inputs& in) {
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    in.settings = read->settings;
    in.held = std::move(read);
    return {};
}

// The inputs that selecting the view and its per-trade lists read: strategies, balances and mistake
// tags. The settings and `trades` are loaded by the caller (load_view_trades), the one read of each.
Status load_view_inputs(Database& db, Inputs& in, const std::optional<std::string>& account_id,
                        const std::optional<DashboardFilter>& filter, NaiveDateTime now) {
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    in.strategies = std::move(strategies);
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    in.balances = std::move(balances);
    QM_TRY_ASSIGN(mistake_tags, load_tag_list(db, TagKind::Mistake));
    in.mistake_tags = std::move(mistake_tags);
    in.filter = filter.value_or(DashboardFilter{});
    in.session_windows = load_session_windows(setting(in.settings, "sessionWindows"));
    in.selector = account_id.value_or("all");
    in.today = trading_date(now, read_trading_day_start(in.settings));
    return {};
}

// Every input read once; the settings and `trades` are loaded by the caller (load_view_trades).
Result<Assembled> assemble_reply(Database& db, Inputs& in, const std::optional<std::string>& account_id,
                                 const std::optional<DashboardFilter>& filter, NaiveDateTime now, Build build) {
    QM_TRY(load_view_inputs(db, in, account_id, filter, now));
    QM_TRY_ASSIGN(journal, load_journal(db));
    in.journal = std::move(journal);
    QM_TRY_ASSIGN(recaps, read_recaps_with_legacy_days(db));
    in.recaps = std::move(recaps);
    QM_TRY_ASSIGN(names, read_account_names(db));
    in.names = std::move(names);
    QM_TRY_ASSIGN(rules, load_all_account_rules(db, in.trades()));
    in.rule_breaks = rule_breaking_trades(in.trades(), rules, in.settings, now);
    in.pending_migration = pending_balance_migration(in.settings);

    QM_TRY_ASSIGN(assembled, build_dashboard(in, build));
    Json& reply = assembled.reply;
    AccountExtras extras;
    QM_TRY_ASSIGN(currencies, read_account_currencies(db));
    extras.currencies = std::move(currencies);
    QM_TRY_ASSIGN(timezones, read_account_timezones(db));
    extras.timezones = std::move(timezones);
    QM_TRY_ASSIGN(costs, load_account_commissions(db));
    extras.costs = std::move(costs);
    // Counted from the trades already loaded: the command reads `trades` once.
    extras.rate_costs = rate_cost_counts(in.trades());
    add_account_extras(reply["accounts"], extras);
    QM_TRY_ASSIGN(context_tags, load_tag_list(db, TagKind::Context));
    reply["contextTags"] = context_tags_with_uses(context_tags, in.trades(), in.selector);
    QM_TRY_ASSIGN(exit_tags, load_tag_list(db, TagKind::Exit));
    reply["exitReasons"] = exit_reasons_with_uses(exit_tags, in.trades(), in.selector);
    add_recent_trade_grades(reply["recentTrades"], in.trades(), in.settings);
    reply["settings"] = std::move(in.settings);
    return assembled;
}

// The `dailyTrades` object: each row of the view under its day, ending with its `accountId`.
void append_daily_trades(std::string& out, const Assembled& assembled, const std::vector<std::string>& fills_texts) {
    const std::map<std::string, int> decimals = price_decimals_by_symbol(assembled.view);
    const Trade* first = assembled.book.trades.data();
    out.push_back('{');
    bool first_day = true;
    for (const auto& [key, trades] : trades_by_day(assembled.book, assembled.view)) {
        if (!first_day) out.push_back(',');
        first_day = false;
        append_json_quoted(out, key);
        out += ":[";
        for (std::size_t i = 0; i < trades.size(); ++i) {
            const Trade& trade = *trades[i];
            out += i ? ",{" : "{";
            append_trade_row_members(out, trade, decimals, fills_texts[std::size_t(&trade - first)]);
            out += ",\"accountId\":";
            append_json_quoted(out, trade.account);
            out.push_back('}');
        }
        out.push_back(']');
    }
    out.push_back('}');
}

// About how long the text of a reply is per trade of the view, erring long: the text is then written
// into one buffer. Pages reserved beyond the end are never touched.
constexpr std::size_t TEXT_PER_TRADE = 4096;

// ---- the reply in parts ----

// The text of one `dailyTrades` row, as the whole reply writes it.
void append_daily_row(std::string& out, const Trade& trade, const std::map<std::string, int>& decimals,
                      std::string_view fills_text) {
    out.push_back('{');
    append_trade_row_members(out, trade, decimals, fills_text);
    out += ",\"accountId\":";
    append_json_quoted(out, trade.account);
    out.push_back('}');
}

// What the rows part carries: the view's rows, the sections made of per-trade figures throughout
// (`strategyDetails`, `strategyPage`) with their lists lifted out, and every per-trade list of the reply.
struct RowsAssembled {
    TradeBook book;
    TradeRefs view;
    Json sections;
    std::vector<LiftedList> lists;
};

// Only the view and its per-trade members: none of the summary's sections is computed.
Result<RowsAssembled> assemble_rows(const Inputs& in) {
    QM_TRY_ASSIGN(range, resolve_dashboard_range(in.filter, in.today));
    TradeBook book = make_trade_book(in.trades());
    Selection sel = select_view_trades(book, in.selector, strategy_set(in.filter.strategies), range, in.balances);
    const TradePnls list = view_trade_list(book, sel.view);
    const MistakeTagLabels labels = mistake_tag_labels(journal_tags(in));
    const std::vector<SessionWindow>& windows =
        in.session_windows.empty() ? default_session_windows() : in.session_windows;

    // The strategy sections are the longest to work out: each on a thread of its own beside the lists.
    auto details = std::async(std::launch::async, [&] { return strategy_details(list, in.strategies); });
    auto page = std::async(std::launch::async, [&] {
        return strategy_page_section(list, in.strategies, labels, windows, in.filter.confluence_view);
    });
    std::vector<LiftedList> lists;
    auto trade_series = [&](double start) {
        std::string text;
        text.reserve(2 + list.size() * 200);
        append_trade_point_series(text, book, list, start, range);
        return text;
    };
    lists.push_back({Json::array({"charts", "tradePnl"}), trade_series(0.0)});
    lists.push_back({Json::array({"charts", "tradeEquity"}),
                     sel.equity_start ? trade_series(*sel.equity_start) : std::string("[]")});
    // As drawdown_summary: no series below two trades.
    if (list.size() >= 2) {
        std::string text;
        append_json_value(text, drawdown_series(list, sel.equity_start.value_or(0.0)));
        lists.push_back({Json::array({"drawdown", "series"}), std::move(text)});
    }
    std::string points;
    append_json_value(points, mistake_cost_points(list, labels));
    lists.push_back({Json::array({"mistakeCost", "points"}), std::move(points)});

    Json sections = Json::object();
    append(sections, "strategyDetails", details.get());
    append(sections, "strategyPage", page.get());
    for (auto& [key, section] : sections.items()) lift_lists(section, Json::array({key}), lists);
    return RowsAssembled{std::move(book), std::move(sel.view), std::move(sections), std::move(lists)};
}

std::string path_key(const Json& path) {
    std::string key;
    append_json_value(key, path);
    return key;
}

// The symbols whose shown price decimals are not what they were when `sent` was sent.
std::set<std::string> decimals_changed(const std::map<std::string, int>& now, const DashboardRowsMemory::Sent& sent) {
    std::set<std::string> changed;
    for (const auto& [symbol, places] : now)
        if (auto held = sent.price_decimals.find(symbol); held == sent.price_decimals.end() || held->second != places)
            changed.insert(symbol);
    return changed;
}

// The rows part's members as text; `sent` is what was sent at the version the page holds, if known.
// Answers what is sent now, to be remembered. A row is a function of its trade and its symbol's price
// decimals alone, so the row of a trade read at or before `sent`'s version, whose decimals stayed and
// which was sent then, is the row sent then: it is neither written nor sent again.
DashboardRowsMemory::Sent write_rows_part(RowsPartTexts& part, const RowsAssembled& assembled, const TradesRead& read,
                                          const DashboardRowsMemory::Sent* sent) {
    const std::vector<std::string>& fills_texts = read.read.fills_texts;
    const std::map<std::string, int> decimals = price_decimals_by_symbol(assembled.view);
    const std::set<std::string> moved_decimals = sent ? decimals_changed(decimals, *sent) : std::set<std::string>{};
    const auto unchanged = [&](const Trade& trade) -> const std::uint64_t* {
        if (!sent || read.read_at(trade.row_index) > sent->version) return nullptr;
        if (!moved_decimals.empty() && moved_decimals.contains(trim_unicode(trade.symbol))) return nullptr;
        auto held = sent->fingerprints.find(trade.row_index);
        return held == sent->fingerprints.end() ? nullptr : &held->second;
    };
    const Trade* first_trade = assembled.book.trades.data();
    DashboardRowsMemory::Sent now;
    now.version = read.version;
    now.price_decimals = decimals;

    // The lists, on a thread of their own while the rows are written. A list sent whole with the same
    // entries as one sent whole before it (a strategy's points, in its details and on its page) goes as
    // {"path", "length", "at": null, "same": the path of that list}.
    auto lists = std::async(std::launch::async, [&] {
        part.lists.reserve(assembled.lists.size());
        std::unordered_map<std::string_view, const std::string*> sent_whole;  // by text: the list's key
        std::vector<std::string> keys;
        keys.reserve(assembled.lists.size());
        for (const LiftedList& list : assembled.lists) {
            const std::string& key = keys.emplace_back(path_key(list.path));
            const std::vector<std::uint64_t>* held = nullptr;
            if (sent)
                if (auto found = sent->lists.find(key); found != sent->lists.end()) held = &found->second;
            RowsPartTexts::List written;
            if (!held) {
                auto [first, fresh] = sent_whole.try_emplace(list.text, &key);
                if (!fresh) {
                    const std::vector<std::uint64_t>& prints = now.lists[*first->second];
                    written.text = "{\"path\":" + key + ",\"length\":" + std::to_string(prints.size()) +
                                   ",\"at\":null,\"same\":" + *first->second + "}";
                    now.lists[key] = prints;
                    part.lists.push_back(std::move(written));
                    continue;
                }
            }
            now.lists[key] = append_list_patch(written.text, list, held);
            if (!held) written.whole = &list;
            part.lists.push_back(std::move(written));
        }
    });

    // The days, and the view's trades in the order their rows go.
    std::vector<const Trade*> order;
    order.reserve(assembled.view.size());
    std::string& days = part.days;
    days = "[";
    days.reserve(64 + assembled.view.size() * 8);
    bool first_day = true;
    for (const auto& [key, trades] : trades_by_day(assembled.book, assembled.view)) {
        if (!first_day) days.push_back(',');
        first_day = false;
        days.push_back('[');
        append_json_quoted(days, key);
        days += ",[";
        for (std::size_t i = 0; i < trades.size(); ++i) {
            if (i) days.push_back(',');
            append_json_integer(days, trades[i]->row_index);
            order.push_back(trades[i]);
        }
        days += "]]";
    }
    days.push_back(']');

    // The rows, written in slices on threads of their own when there are many: each slice keeps the
    // texts it sends with where each ends, and the fingerprint of every row.
    struct Slice {
        std::string rows;
        std::vector<std::size_t> ends;
        std::vector<std::pair<std::int64_t, std::uint64_t>> prints;
    };
    const auto write_slice = [&](std::size_t from, std::size_t to, Slice& slice) {
        slice.prints.reserve(to - from);
        if (!sent) {
            slice.rows.reserve((to - from) * 2048);
            slice.ends.reserve(to - from);
        }
        std::string row;
        for (std::size_t at = from; at < to; ++at) {
            const Trade& trade = *order[at];
            if (const std::uint64_t* held = unchanged(trade)) {
                slice.prints.emplace_back(trade.row_index, *held);
                continue;
            }
            row.clear();
            append_daily_row(row, trade, decimals, fills_texts[std::size_t(&trade - first_trade)]);
            const std::uint64_t print = text_fingerprint(row);
            slice.prints.emplace_back(trade.row_index, print);
            if (sent) {
                auto held = sent->fingerprints.find(trade.row_index);
                if (held != sent->fingerprints.end() && held->second == print) continue;
            }
            slice.rows += row;
            slice.ends.push_back(slice.rows.size());
        }
    };
    constexpr std::size_t ROWS_A_SLICE = 4096;
    const std::size_t count =
        std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), 4), 1,
                                std::max<std::size_t>(order.size() / ROWS_A_SLICE, 1));
    std::vector<Slice> slices(count);
    const auto bound = [&](std::size_t k) { return order.size() * k / count; };
    std::vector<std::future<void>> writing;
    for (std::size_t k = 1; k < count; ++k)
        writing.push_back(std::async(std::launch::async, [&, k] { write_slice(bound(k), bound(k + 1), slices[k]); }));
    write_slice(0, bound(1), slices[0]);
    for (auto& slice : writing) slice.get();

    std::string& rows = part.rows;
    std::size_t total = 0, sent_rows = 0;
    for (const Slice& slice : slices) {
        total += slice.rows.size();
        sent_rows += slice.ends.size();
    }
    if (count == 1) {
        rows = std::move(slices[0].rows);
        part.row_ends = std::move(slices[0].ends);
    } else {
        rows.reserve(total);
        part.row_ends.reserve(sent_rows);
        for (Slice& slice : slices) {
            const std::size_t base = rows.size();
            rows += slice.rows;
            for (std::size_t end : slice.ends) part.row_ends.push_back(base + end);
            slice.rows = std::string();
        }
    }
    now.fingerprints.reserve(order.size());
    for (const Slice& slice : slices)
        for (const auto& [row_index, print] : slice.prints) now.fingerprints[row_index] = print;

    part.opening = "{\"dataVersion\":" + std::to_string(read.version) + ",\"since\":";
    part.opening += sent ? std::to_string(sent->version) : std::string("null");
    append_json_value(part.sections, assembled.sections);
    lists.get();
    return now;
}

// A rows part worked out: what is sent, and what is remembered of it. Made from the inputs alone (no
// database), so it can be made on a thread of its own.
struct RowsReady {
    std::shared_ptr<const TradesRead> trades;  // what `assembled` points into
    RowsAssembled assembled;
    RowsPartTexts texts;  // its whole lists point into `assembled`
    DashboardRowsMemory::Sent sending;
};

// The part's text, whole or in pieces of `piece_size`.
std::string rows_part_text(const RowsReady& ready, std::optional<std::size_t> piece_size) {
    return piece_size ? rows_part_pieces(ready.texts, *piece_size) : whole_rows_part(ready.texts);
}

Result<std::unique_ptr<RowsReady>> work_out_rows(const Inputs& in, const DashboardRowsMemory::Sent* sent,
                                                 std::string selection) {
    QM_TRY_ASSIGN(assembled, assemble_rows(in));
    auto ready = std::make_unique<RowsReady>(RowsReady{in.held, std::move(assembled), {}, {}});
    ready->sending = write_rows_part(ready->texts, ready->assembled, *in.held, sent);
    ready->sending.selection = std::move(selection);
    return ready;
}

// The account and the filter as one text: rows are remembered for what they were selected by.
std::string selection_key(const std::optional<std::string>& account_id, const std::optional<DashboardFilter>& filter) {
    const DashboardFilter chosen = filter.value_or(DashboardFilter{});
    std::string key = account_id.value_or("all");
    key += '\n';
    key += dashboard_range_name(chosen.range);
    key += '\n' + chosen.start.value_or("") + '\n' + chosen.end.value_or("");
    for (const std::string& strategy : chosen.strategies) key += '\n' + strategy;
    // The confluence view adds lists of its own: a part asked with one is another selection.
    if (const auto& view = chosen.confluence_view) {
        key += "\n\x01" + view->strategy;
        for (const std::string& confluence : view->confluences) key += '\n' + confluence;
    }
    return key;
}

}  // namespace

struct DashboardRowsAhead::Work {
    std::string selection;
    std::optional<std::int64_t> since;
    std::int64_t version = 0;
    std::optional<std::size_t> piece_size;
    // The part's text and what to remember of it. Its destructor waits for the thread.
    std::future<Result<std::pair<std::string, DashboardRowsMemory::Sent>>> ready;
};

DashboardRowsAhead::DashboardRowsAhead() = default;
DashboardRowsAhead::~DashboardRowsAhead() = default;
void DashboardRowsAhead::clear() { work.reset(); }

namespace {

// Starts the rows part of the selection on a thread of its own, with inputs of its own: the summary's
// are changed as its reply takes them. What was sent at `since` is copied, as the memory may change
// before the thread ends. The thread writes the part's text (in pieces of `piece_size`, if given) and
// lets go of everything else, the trades it was made from among them.
Status start_rows_ahead(Database& db, DashboardRowsAhead& ahead, const Inputs& summary_in,
                        const std::optional<std::string>& account_id, const std::optional<DashboardFilter>& filter,
                        std::optional<std::int64_t> since, std::optional<std::size_t> piece_size,
                        const DashboardRowsMemory& memory, NaiveDateTime now) {
    ahead.clear();
    Inputs in;
    in.held = summary_in.held;
    in.settings = summary_in.settings;
    QM_TRY(load_view_inputs(db, in, account_id, filter, now));
    auto work = std::make_unique<DashboardRowsAhead::Work>();
    work->selection = selection_key(account_id, filter);
    work->since = since;
    work->version = in.held->version;
    work->piece_size = piece_size;
    std::optional<DashboardRowsMemory::Sent> sent;
    if (since)
        if (const DashboardRowsMemory::Sent* found = memory.find(work->selection, *since)) sent = *found;
    work->ready = std::async(std::launch::async, [in = std::move(in), sent = std::move(sent), selection = work->selection,
                                                  piece_size]() mutable
                             -> Result<std::pair<std::string, DashboardRowsMemory::Sent>> {
        auto ready = work_out_rows(in, sent ? &*sent : nullptr, selection);
        in = Inputs();
        if (!ready) return std::unexpected(std::move(ready).error());
        std::string text = rows_part_text(**ready, piece_size);
        return std::pair{std::move(text), std::move((*ready)->sending)};
    });
    ahead.work = std::move(work);
    return {};
}

}  // namespace

Result<std::string> dashboard_reply_text(Database& db, const std::optional<std::string>& account_id,
                                         const std::optional<DashboardFilter>& filter, NaiveDateTime now,
                                         HeldTrades* held) {
    Inputs in;
    QM_TRY(load_view_trades(db, held, in));
    QM_TRY_ASSIGN(assembled, assemble_reply(db, in, account_id, filter, now, Build::Whole));
    std::string out;
    out.reserve(65536 + assembled.view.size() * TEXT_PER_TRADE);
    advise_large_buffer(out.data(), out.capacity());
    out.push_back('{');
    bool first = true;
    for (auto& [key, value] : assembled.reply.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_quoted(out, key);
        out.push_back(':');
        if (key == "dailyTrades") {
            append_daily_trades(out, assembled, in.fills_texts());
            // Nothing written after the rows reads the trades: a read of this call's own goes now,
            // before the rest of the reply's text grows beside it.
            assembled.view = TradeRefs();
            assembled.list = TradePnls();
            assembled.book.facts = {};
            in.held.reset();
        } else {
            append_json_value(out, value);
            // Each member goes once written: the per-trade lists are large as documents, and the
            // reply's text grows beside what is left of them.
            value = Json();
        }
    }
    out.push_back('}');
    return out;
}

Result<std::string> dashboard_command_text(Database& db, const std::optional<std::string>& account_id,
                                           const std::optional<DashboardFilter>& filter, HeldTrades* held) {
    if (account_id) QM_TRY(check_account_id(db, *account_id));
    return dashboard_reply_text(db, account_id, filter, local_now(), held);
}

Result<Json> pick_insight(Database& db, const std::optional<std::string>& exclude,
                          const std::optional<std::string>& account_id, const std::optional<DashboardFilter>& filter,
                          NaiveDateTime now, std::optional<double> fraction, HeldTrades* held) {
    // Only what the cards are drawn from: the statistics without rows and the view's insight rows. The
    // stored fills are left as text, unread, as the text reply leaves them: no card looks at them.
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    const Json& settings = read->settings;
    const std::vector<Trade>& trades = read->read.trades;
    QM_TRY_ASSIGN(journal, load_journal(db));
    QM_TRY_ASSIGN(strategies, load_strategies(db));
    QM_TRY_ASSIGN(balances, read_account_balances(db));
    const DashboardFilter chosen = filter.value_or(DashboardFilter{});
    const NaiveDate today = trading_date(now, read_trading_day_start(settings));
    QM_TRY_ASSIGN(range, resolve_dashboard_range(chosen, today));
    const TradeBook book = make_trade_book(trades);
    const Selection sel = select_view_trades(book, account_id.value_or("all"), strategy_set(chosen.strategies), range, balances);
    Json statistics = dashboard_statistics_without_rows(sel.view, journal, strategies, today);
    statistics["dailyTrades"] = insight_rows(book, trades_by_day(book, sel.view));
    return choose_insight(compute_insights(statistics), exclude, fraction);
}

const DashboardRowsMemory::Sent* DashboardRowsMemory::find(const std::string& selection, std::int64_t version) const {
    for (const Sent& sent : sent_)
        if (sent.version == version && sent.selection == selection) return &sent;
    return nullptr;
}

void DashboardRowsMemory::remember(Sent sent) {
    // A few selections are enough: the full reply of the account, and a filtered view or two.
    constexpr std::size_t KEPT = 4;
    std::erase_if(sent_, [&](const Sent& held) { return held.selection == sent.selection && held.version == sent.version; });
    sent_.push_front(std::move(sent));
    if (sent_.size() > KEPT) sent_.pop_back();
}

Result<std::string> dashboard_part_text(Database& db, const std::optional<std::string>& account_id,
                                        const std::optional<DashboardFilter>& filter, DashboardPart part,
                                        std::optional<std::int64_t> since, DashboardRowsMemory& memory,
                                        NaiveDateTime now, std::optional<std::size_t> piece_size, HeldTrades* held,
                                        DashboardRowsAhead* ahead) {
    if (account_id) QM_TRY(check_account_id(db, *account_id));
    Inputs in;
    QM_TRY(load_view_trades(db, held, in));
    const std::int64_t version = in.held->version;
    if (part == DashboardPart::Summary) {
        if (ahead) QM_TRY(start_rows_ahead(db, *ahead, in, account_id, filter, since, piece_size, memory, now));
        QM_TRY_ASSIGN(assembled, assemble_reply(db, in, account_id, filter, now, Build::Summary));
        std::string out = "{\"dataVersion\":" + std::to_string(version) + ",\"reply\":";
        out.reserve(1 << 20);
        append_json_value(out, assembled.reply);
        out.push_back('}');
        return out;
    }
    std::string selection = selection_key(account_id, filter);
    if (ahead && ahead->work) {
        const std::unique_ptr<DashboardRowsAhead::Work> work = std::move(ahead->work);
        if (work->selection == selection && work->since == since && work->version == version &&
            work->piece_size == piece_size) {
            QM_TRY_ASSIGN(made, work->ready.get());
            memory.remember(std::move(made.second));
            return std::move(made.first);
        }
    }
    QM_TRY(load_view_inputs(db, in, account_id, filter, now));
    const DashboardRowsMemory::Sent* sent = since ? memory.find(selection, *since) : nullptr;
    QM_TRY_ASSIGN(ready, work_out_rows(in, sent, std::move(selection)));
    std::string text = rows_part_text(*ready, piece_size);
    memory.remember(std::move(ready->sending));
    return text;
}

}  // namespace quillmark
