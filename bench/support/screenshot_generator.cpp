/*
 * Writes pairs of random-filled image and preview files and stores one database row for each pair,
 * linked to an existing trade. The trades are read first, then files and rows are made together,
 * with the rows in one transaction.
 */
#include "support/screenshot_generator.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark::bench {

namespace {
void write_random(const std::filesystem::path& path, std::size_t size, std::mt19937& random) {
    std::string bytes(size, '\0');
    // Keeps the low byte of each draw; random bytes hardly compress, so a backup cannot shrink
    // these files much.
    for (auto& b : bytes) b = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

void generate_screenshots(Database& db, const std::filesystem::path& folder, int count, std::size_t image_bytes,
                          std::uint32_t seed) {
    std::mt19937 random(seed);
    std::filesystem::create_directories(folder);
    std::vector<std::int64_t> rows;
    (void)db.query("SELECT row_index FROM trades ORDER BY row_index LIMIT ?1", {count}, [&](const Row& r) -> Status {
        rows.push_back(r.get_int(0));
        return {};
    });
    // A failed query also ends here, as it leaves the list empty. Going on would take a remainder
    // by zero below.
    if (rows.empty()) throw std::runtime_error("no trades to attach screenshots to");
    auto tx = Transaction::begin(db);
    for (int i = 0; i < count; ++i) {
        std::string name = "shot-" + std::to_string(i);
        write_random(folder / (name + ".png"), image_bytes, random);
        write_random(folder / (name + "-thumb.png"), image_bytes / 10, random);
        // Trades are reused in turn when there are fewer than count: with 3 trades, pictures 0 to
        // 4 go to trades 0, 1, 2, 0 and 1. The stored size is that of the full image, not of the
        // preview.
        auto done = db.execute("INSERT INTO trade_screenshots (id,row_index,file_name,thumb_name,mime,bytes,created) "
                               "VALUES (?1,?2,?3,?4,'image/png',?5,'2024-01-01T00:00:00+00:00')",
                               {name, rows[static_cast<std::size_t>(i) % rows.size()], name + ".png", name + "-thumb.png",
                                static_cast<std::int64_t>(image_bytes)});
        if (!done) throw std::runtime_error(done.error().display());
    }
    if (!tx || !tx->commit()) throw std::runtime_error("could not store the screenshots");
}

}  // namespace quillmark::bench
