// Statement files into CSV text: a 50 MB CSV, a 50 MB xlsx and a 20 MB HTML report.
// Each case reports its throughput over the file's size and the peak resident memory of the read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "quillmark/sources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Generates three statements from the same kind of trade rows, as CSV, as a zipped workbook and as
// an HTML table, and times quillmark::read_import_file on each. A case builds its file once,
// before timing starts, and hands it to read_statement, which repeats the read while a PeakSampler
// thread watches resident memory. The sampler has to finish before its peak is reported. Sizes are
// in decimal megabytes.
constexpr std::size_t MB = 1'000'000;

// A trade's cells, varied enough that compression behaves as on real exports.
struct TradeRows {
    // The seed is fixed and each generator starts its own TradeRows, so repeated runs of the same
    // build read the same data.
    std::mt19937_64 random{42};
    const char* symbols[6] = {"ES", "NQ", "CL", "GC", "EURUSD", "AAPL"};
    std::vector<std::string> next(std::size_t i) {
        std::uniform_real_distribution<double> price(100, 20000);
        std::uniform_int_distribution<int> qty(1, 20), minute(0, 59), hour(0, 23);
        // The day stays within 1 to 28, so it exists in every month. For i = 30 the date is
        // 2024-07-03, the symbol ES and the side Sell; the profit falls between about -49 and 150.
        return {fmt::format("2024-{:02}-{:02} {:02}:{:02}:00", i % 12 + 1, i % 28 + 1, hour(random), minute(random)),
                std::to_string(100000000 + i),
                symbols[i % 6],
                i % 2 ? "Buy" : "Sell",
                std::to_string(qty(random)),
                fmt::format("{:.2f}", price(random)),
                fmt::format("{:.2f}", price(random)),
                fmt::format("{:.2f}", price(random) / 100 - 50)};
    }
};
const std::vector<std::string> HEADER = {"Time", "Ticket", "Symbol", "Type", "Volume", "Price", "Close Price", "Profit"};

Bytes generate_csv(std::size_t target) {
    std::string text;
    quillmark::append_csv_record(text, HEADER);
    TradeRows rows;
    // Ends with the first record that reaches target - 200. The subtraction is unsigned, so target
    // must be at least 200 or the limit wraps to a huge value.
    for (std::size_t i = 0; text.size() < target - 200; ++i) quillmark::append_csv_record(text, rows.next(i));
    return Bytes(text.begin(), text.end());
}

std::string column(std::size_t c) { return std::string(1, static_cast<char>('A' + c)); }

std::string sheet_xml(std::size_t row_count) {
    std::string xml = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    xml += "<row r=\"1\">";
    for (std::size_t c = 0; c < HEADER.size(); ++c) {
        xml += fmt::format(R"(<c r="{}1" t="inlineStr"><is><t>{}</t></is></c>)", column(c), HEADER[c]);
    }
    xml += "</row>";
    TradeRows rows;
    for (std::size_t i = 0; i < row_count; ++i) {
        // Only the ticket and the cells from Volume on are taken from here. The time is computed
        // from i instead: i = 1500 gives 45293 + 0 + 60/1440, written as 45293.041667.
        const auto cells = rows.next(i);
        const std::size_t r = i + 2;
        xml += fmt::format("<row r=\"{}\">", r);
        // Time as a date serial with a date style; symbol and side as shared strings; numbers as values.
        xml += fmt::format(R"(<c r="A{}" s="1"><v>{:.6f}</v></c>)", r, 45293 + i % 300 + (i % 1440) / 1440.0);
        xml += fmt::format(R"(<c r="B{}"><v>{}</v></c>)", r, cells[1]);
        xml += fmt::format(R"(<c r="C{}" t="s"><v>{}</v></c>)", r, i % 6);
        // Shared strings 0 to 5 are the symbols in TradeRows order, 6 is Sell and 7 is Buy, so an
        // odd i points at Buy just as next does. Reordering the list in xlsx_of would change the
        // cells' meaning.
        xml += fmt::format(R"(<c r="D{}" t="s"><v>{}</v></c>)", r, 6 + i % 2);
        for (std::size_t c = 4; c < cells.size(); ++c) xml += fmt::format(R"(<c r="{}{}"><v>{}</v></c>)", column(c), r, cells[c]);
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

Bytes zip_parts(const std::vector<std::pair<std::string, std::string>>& parts) {
    // The process id keeps benchmarks running at the same time from writing to one path.
    const std::string path = fmt::format("/tmp/quillmark-bench-{}.xlsx", ::getpid());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : parts) {
        // The last argument of zip_source_buffer is 0, so libzip borrows the content without
        // freeing it. The strings in parts must outlive zip_close, which is when the data is read
        // and compressed.
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, content.data(), content.size(), 0), 0);
    }
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// The sheet's s="1" selects the second xf below, whose format 22 is the built-in date and time
// format; with the first xf the time would be a plain number.
Bytes xlsx_of(std::size_t row_count) {
    return zip_parts({
        {"_rels/.rels", R"(<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<workbook><sheets><sheet name="Trades" r:id="a"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="s" Type="x/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="t" Type="x/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml", "<sst><si><t>ES</t></si><si><t>NQ</t></si><si><t>CL</t></si><si><t>GC</t></si><si><t>EURUSD</t></si><si><t>AAPL</t></si><si><t>Sell</t></si><si><t>Buy</t></si></sst>"},
        {"xl/styles.xml", R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="22"/></cellXfs></styleSheet>)"},
        {"xl/worksheets/sheet1.xml", sheet_xml(row_count)},
    });
}

// An xlsx of close to `target` bytes: the row count is scaled from a sample's compression.
Bytes generate_xlsx(std::size_t target) {
    const std::size_t sample_rows = 50'000;
    const double bytes_per_row = static_cast<double>(xlsx_of(sample_rows).size()) / sample_rows;
    // Aims 3% under the target. If the sample took 50 bytes per row, a target of 50,000,000 would
    // give 970,000 rows.
    return xlsx_of(static_cast<std::size_t>(static_cast<double>(target) * 0.97 / bytes_per_row));
}

Bytes generate_html(std::size_t target) {
    std::string html = "<html><head><title>Report</title></head><body><table>"
                       "<tr><td colspan=\"13\"><b>Positions</b></td></tr><tr>";
    for (const auto& h : HEADER) html += "<th>" + h + "</th>";
    html += "<td class=\"hidden\">x</td></tr>";
    TradeRows rows;
    // The 400 bytes held back leave room for the last row and the closing tags, so the page ends
    // just under target. A target below 400 would wrap around.
    for (std::size_t i = 0; html.size() < target - 400; ++i) {
        html += "<tr bgcolor=\"#F7F7F7\" align=\"right\">";
        for (const auto& cell : rows.next(i)) html += "<td>" + cell + "</td>";
        html += "<td class=\"hidden\" colspan=\"8\"></td></tr>\n";
    }
    html += "<tr><td colspan=\"13\">Orders</td></tr></table></body></html>";
    return Bytes(html.begin(), html.end());
}

// The resident size now, in MB.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm counts pages: 25,000 pages of 4,096 bytes make 102.4 MB.
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / MB;
}

// Samples the resident size while a read runs and keeps the highest value.
class PeakSampler {
public:
    PeakSampler() : baseline_(resident_mb()), thread_([this] {
        while (!stop_) {
            // Only this thread writes peak_, so the separate load and store cannot lose an update.
            peak_ = std::max(peak_.load(), resident_mb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }) {}
    ~PeakSampler() { finish(); }
    // Can be called twice: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more. It also covers the early return in read_statement.
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double baseline() const { return baseline_; }
    double peak() const { return peak_; }

private:
    double baseline_;
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    // Must stay the last member: the thread starts during construction and uses stop_ and peak_ at
    // once, so both have to be initialized before it.
    std::thread thread_;
};

void read_statement(benchmark::State& state, const char* name, const Bytes& data) {
    PeakSampler sampler;
    std::size_t csv_bytes = 0;
    for (auto _ : state) {
        auto reply = quillmark::read_import_file(name, data, std::nullopt);
        if (!reply) {
            state.SkipWithError(reply.error().display().c_str());
            return;
        }
        csv_bytes = reply->csv_text.size();
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["file_MB"] = static_cast<double>(data.size()) / MB;
    state.counters["csv_MB"] = static_cast<double>(csv_bytes) / MB;
    sampler.finish();
    // Resident memory before the read (the file itself among it) and the highest during it.
    state.counters["rss_before_MB"] = sampler.baseline();
    state.counters["rss_peak_MB"] = sampler.peak();
}

void BM_csv_50mb(benchmark::State& state) {
    // Static, so the file is built once even if the library calls this function again. It lives
    // until exit and therefore also counts towards the memory of cases run later.
    static const Bytes data = generate_csv(50 * MB);
    read_statement(state, "statement.csv", data);
}
void BM_xlsx_50mb(benchmark::State& state) {
    static const Bytes data = generate_xlsx(50 * MB);
    read_statement(state, "statement.xlsx", data);
}
void BM_html_20mb(benchmark::State& state) {
    static const Bytes data = generate_html(20 * MB);
    read_statement(state, "statement.html", data);
}

}  // namespace

BENCHMARK(BM_csv_50mb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_xlsx_50mb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_html_20mb)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
