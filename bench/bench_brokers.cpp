// Parsing generated broker statements of 200,000 rows: one round-trip format (cTrader, with partial
// closes), one execution format (NinjaTrader) and one order history (Tradovate orders, with brackets).
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quillmark/brokers.h"

namespace {

// Generates three statement files as CSV text and times turning each into a table and then into
// parsed trades. Every row is computed from its index alone, so each run parses identical input.
// The three benchmarks differ only in their generator and format name; parse_file holds the shared
// loop and counters.
constexpr int ROWS = 200'000;
// The order matters: the futures contracts fill places 4 to 7, and the two futures generators pick
// from them with 4 + n % 4.
constexpr const char* SYMBOLS[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "MNQZ4", "MESZ4", "CLF5", "GCG5"};

// Minutes since 2024-01-01 00:00 as "dd/mm/YYYY HH:MM:SS" or "mm/dd/YYYY HH:MM:SS".
std::string stamp(long minutes, int second, bool day_first) {
    // Months are given 28 days each so that every date is valid. Minute 43,200 is day 30, which
    // becomes 3 February. The largest minute used here, about 300,000, falls in August, so the
    // year stays 2024.
    long day = minutes / (24 * 60), in_day = minutes % (24 * 60);
    int month = static_cast<int>(day / 28) % 12 + 1, day_of_month = static_cast<int>(day % 28) + 1;
    int year = 2024 + static_cast<int>(day / (28 * 12));
    if (day_first)
        return fmt::format("{:02}/{:02}/{} {:02}:{:02}:{:02}", day_of_month, month, year, in_day / 60, in_day % 60, second);
    return fmt::format("{:02}/{:02}/{} {:02}:{:02}:{:02}", month, day_of_month, year, in_day / 60, in_day % 60, second);
}

std::string ctrader_file() {
    std::string csv = "ID,Symbol,Opening Direction,Closing Direction,Opening time (UTC+2),Closing time (UTC+2),"
                      "Entry Price,Closing Price,Closing Quantity,Swap,Commission,Gross USD,Net USD\n";
    for (int i = 0; i < ROWS; ++i) {
        // Rows 4 and 5 are both position 2: same ID, symbol, entry price and opening at minute 6,
        // but closed at minutes 7 and 8. The close lies up to 0.0006 either side of the entry, so
        // gains, losses and zero results all occur.
        int position = i / 2;  // every position closes in two parts
        const char* symbol = SYMBOLS[position % 8];
        bool buy = position % 3 != 0;
        double entry = 1.1 + (position % 500) * 0.0001;
        double close = entry + ((i % 7) - 3) * 0.0002;
        csv += fmt::format("{},{},{},{},{},{},{:.5f},{:.5f},{},-0.{:02},-1.{:02},{:.2f},{:.2f}\n", 100000 + position,
                           symbol, buy ? "Buy" : "Sell", buy ? "Sell" : "Buy", stamp(position * 3L, 15, true),
                           stamp(position * 3L + 1 + i % 2, 40, true), entry, close, 1 + i % 3, i % 90, i % 70,
                           (close - entry) * 100000, (close - entry) * 100000 - 1.5);
    }
    return csv;
}

std::string ninjatrader_file() {
    std::string csv = "Instrument,Action,Quantity,Price,Time,ID,E/X,Position,Order ID,Commission,Rate,Account,Connection\n";
    for (int i = 0; i < ROWS; ++i) {
        // Even rows buy and the next odd row sells. Symbol and quantity come from i / 2, so both
        // rows of a pair agree, while the price comes from i and makes the exit 0.25 higher:
        // 20000.00, then 20000.25.
        bool entry = i % 2 == 0;
        csv += fmt::format("{},{},{},\"{:.2f}\",{},exec{},{},{},ord{},-0.62,1,Sim101,Live\n",
                           SYMBOLS[4 + (i / 2) % 4], entry ? "Buy" : "Sell", 1 + (i / 2) % 3, 20000 + (i % 400) * 0.25,
                           stamp(i, i % 60, false), i, entry ? "Entry" : "Exit", entry ? 1 : 0, i);
    }
    return csv;
}

std::string tradovate_orders_file() {
    std::string csv = "orderId,B/S,Contract,Status,Avg Fill Price,Filled Qty,Fill Time,Timestamp,Type,Limit Price,Stop Price\n";
    for (int i = 0; i < ROWS; ++i) {
        // Three orders make a position, with four minutes between starts, so the target filled
        // after two minutes closes it before the next opens. Position 1 buys at 20000.25 with its
        // stop at 19990.25 and target at 20020.25. As 200,000 is not a multiple of 3, the last
        // position has an entry and a cancelled stop but no target.
        int position = i / 3;
        const char* symbol = SYMBOLS[4 + position % 4];
        double price = 20000 + (position % 400) * 0.25;
        long start = position * 4L;
        switch (i % 3) {
            case 0:  // the entry
                csv += fmt::format("{},Buy,{},Filled,{:.2f},1,{},{},Market,,\n", i, symbol, price, stamp(start, 5, false),
                                   stamp(start, 0, false));
                break;
            case 1:  // the protective stop, cancelled
                // A cancelled order has no fill price or fill time and a filled quantity of 0;
                // those columns stay empty or zero but must be present to keep the later ones in
                // place.
                csv += fmt::format("{},Sell,{},Canceled,,0,,{},Stop,,{:.2f}\n", i, symbol, stamp(start, 6, false), price - 10);
                break;
            default:  // the target, filled
                csv += fmt::format("{},Sell,{},Filled,{:.2f},1,{},{},Limit,{:.2f},\n", i, symbol, price + 20,
                                   stamp(start + 2, 0, false), stamp(start, 6, false), price + 20);
        }
    }
    return csv;
}

void parse_file(benchmark::State& state, const char* format, const std::string& csv) {
    const quillmark::StatementParser* parser = quillmark::find_statement_format(format);
    for (auto _ : state) {
        // The table is rebuilt in every pass, so the figure includes splitting the CSV as well as
        // reading the trades.
        quillmark::StatementTable table = quillmark::statement_table_from_csv(csv);
        quillmark::ParsedStatement parsed = parser->parse(table);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    // kIsRate divides the total by the measured time: 10 passes in 2 s show 1,000,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * ROWS, benchmark::Counter::kIsRate);
}

void BM_ctrader_trades(benchmark::State& state) {
    // The library may call this function several times while it settles the number of iterations;
    // the static text is generated only once.
    static const std::string csv = ctrader_file();
    parse_file(state, "ctrader", csv);
}
void BM_ninjatrader_executions(benchmark::State& state) {
    static const std::string csv = ninjatrader_file();
    parse_file(state, "ninjatrader", csv);
}
void BM_tradovate_order_history(benchmark::State& state) {
    static const std::string csv = tradovate_orders_file();
    parse_file(state, "tradovate-orders", csv);
}

BENCHMARK(BM_ctrader_trades)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ninjatrader_executions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tradovate_order_history)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
