// Each of the dashboard's own sections over 50,000 trades held in memory (five setups, two sides,
// plan answers, mistakes, mindsets and checklists over about three years), without the database or
// the rest of the reply.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "dashboard/sections.h"

using namespace quillmark;
using namespace quillmark::dashboard;

namespace {

// Times six dashboard calculations one by one on generated trades, with no database involved. A
// single Data object is built on first use and shared read-only by all the benchmarks; main asks
// for it before the library starts timing. Its trades feed a book, a view of pointers and a list
// derived from both, and each benchmark passes the parts its section needs.
constexpr int TRADES = 50000;

// Members are initialised in the order declared, so trades must stay above book, which is made
// from it. The view points into trades, so that vector must not grow or be replaced afterwards,
// and a copied Data would still point at the original's trades.
struct Data {
    std::vector<Trade> trades;
    std::vector<Strategy> strategies;
    std::vector<JournalDay> journal;
    std::vector<Recap> recaps;
    TradeBook book;
    TradeRefs view;
    TradePnls list;

    static std::vector<Trade> make_trades() {
        static const char* SETUPS[] = {"Breakout", " Pullback", "Fade", "", "Open drive "};
        static const char* PLANS[] = {"yes", "partly", "no", ""};
        static const char* MINDSETS[] = {"calm", "hesitant", "impulsive", "tilted", ""};
        std::vector<Trade> trades(TRADES);
        const NaiveDate first = *parse_date("2023-06-01");
        for (int i = 0; i < TRADES; ++i) {
            Trade& t = trades[i];
            t.row_index = i + 1;
            // Multiplying before the integer division spreads the rows over days 0 to 1099, about
            // 45 a day: row 25,000 lands on day 550, 2024-12-02. The product stays near 55
            // million, well inside an int.
            t.day = format_date(first + std::chrono::days(i * 1100 / TRADES));
            // Hour and minute both advance with each row, so a day's trades are not in time order:
            // 08:00, 09:01, 10:02, and later 08:12.
            t.date = fmt::format("{} {:02}:{:02}:00", t.day, 8 + i % 12, i % 60);
            t.entry_time = t.date;
            t.symbol = i % 3 ? "ES" : "NQ";
            t.side = i % 2 ? "Long" : "Short";
            // The result runs from -112.5 to 112.5 in steps of 37.5; every seventh trade is
            // exactly 0 and becomes a breakeven below.
            t.net_pnl = (i % 7 - 3) * 37.5;
            // Setup and mindset both cycle by 5 and so always pair up: Breakout is always calm.
            // Some names carry outer spaces, and two of the five differ from every strategy below
            // even without them.
            t.setup = SETUPS[i % 5];
            t.plan_followed = PLANS[i % 4];
            t.mindset = MINDSETS[i % 5];
            if (i % 3 == 0) t.mistakes = {"moved-stop", "oversized"};
            t.confluences = i % 2 ? std::vector<std::string>{"Trend", "Level"} : std::vector<std::string>{"Trend"};
            t.breakeven_amount_cents = 0;
            t.outcome = *t.net_pnl > 0 ? TradeOutcome::Win : *t.net_pnl < 0 ? TradeOutcome::Loss : TradeOutcome::Breakeven;
        }
        return trades;
    }

    Data() : trades(make_trades()), book(make_trade_book(trades)) {
        for (const char* name : {"Breakout", "Pullback", "Fade"}) {
            Strategy s;
            s.name = name;
            s.confluences = {"Trend", "Level"};
            strategies.push_back(s);
        }
        for (const Trade& t : trades) view.push_back(&t);
        list = view_trade_list(book, view);
        // Every second day gets a journal entry and every fourth a daily recap: 550 entries and
        // 275 recaps.
        for (int d = 0; d < 1100; d += 2) {
            const std::string day = format_date(*parse_date("2023-06-01") + std::chrono::days(d));
            journal.push_back({day, "notes of the day", ""});
            if (d % 4 == 0) recaps.push_back({.period = "daily", .period_key = day, .rating = 3});
        }
    }
};

const Data& data() {
    static const Data instance;
    return instance;
}

void BM_Drawdown(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(drawdown_summary(data().list, 10000.0, "equity"));
}
void BM_Process(benchmark::State& state) {
    // The labels are made from an empty list outside the loop, so their cost is not counted.
    const MistakeTagLabels labels = mistake_tag_labels(Json::array());
    for (auto _ : state)
        benchmark::DoNotOptimize(process_section(data().book, data().view, data().list, labels, data().strategies, {}));
}
void BM_DayNotes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(day_notes(data().book, data().view, data().journal));
}
void BM_ReviewInsight(benchmark::State& state) {
    const MistakeTagLabels labels = mistake_tag_labels(Json::array());
    for (auto _ : state) benchmark::DoNotOptimize(review_insight(data().list, labels, default_session_windows()));
}
void BM_JournalStatus(benchmark::State& state) {
    // A fixed date keeps the result the same whenever the benchmark runs. It is day 1096 of the
    // data, a day with a recap, and the trades run on to day 1099.
    const NaiveDate today = *parse_date("2026-06-01");
    for (auto _ : state) benchmark::DoNotOptimize(journal_status(data().book, "all", data().recaps, today));
}
void BM_StrategyDetails(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(strategy_details(data().list, data().strategies));
}

}  // namespace

BENCHMARK(BM_Drawdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewInsight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrategyDetails)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    data();  // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
