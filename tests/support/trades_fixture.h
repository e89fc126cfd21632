#pragma once
// A fresh journal database in its own temporary folder, and small trade builders.
#include <filesystem>
#include <functional>
#include <string>

#include "quillmark/db.h"
#include "quillmark/trade.h"
#include "temp_folder.h"

namespace quillmark::testing {

class TradeDb {
public:
    TradeDb();
    ~TradeDb();
    TradeDb(const TradeDb&) = delete;
    TradeDb& operator=(const TradeDb&) = delete;

    Database& db() { return db_; }
    const std::filesystem::path& dir() const { return dir_; }
    // Inserts the trade and answers its row index.
    std::int64_t add(const Trade& trade);
    void set_setting(const std::string& key, const std::string& json_text);

private:
    TempFolder temp_;
    std::filesystem::path dir_;
    Database db_;
};

// How many statements reading the trades table `work` runs on the store's connection (the loader's
// row count, taken to size its list, reads no trade).
int count_trade_reads(TradeDb& store, const std::function<void()>& work);
// How many statements naming `table` after FROM `work` runs on the store's connection.
int count_table_reads(TradeDb& store, const std::string& table, const std::function<void()>& work);
// How many of those read the whole table (no WHERE clause).
int count_whole_table_reads(TradeDb& store, const std::string& table, const std::function<void()>& work);

// A long trade of 2 NQ at 100 -> 101, multiplier 20, net 40, on account "acc".
Trade sample_trade();

}  // namespace quillmark::testing
