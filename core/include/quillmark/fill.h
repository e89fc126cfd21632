#pragma once
// One broker execution as the import works with it: a buy or sell of a quantity of one symbol at one
// price and time, with the costs and realised profit the statement reports for it.
#include <optional>
#include <string>

namespace quillmark {

struct Fill {
    std::string id;         // broker's execution, deal or order id; may be empty
    std::string key;        // duplicate identity: the id, or row_duplicate_key when the id is empty
    std::string time;       // "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M" or "%Y-%m-%d"; ordered as text
    std::string symbol;     // as the statement names it
    std::string account;    // account id; statement readers leave it empty
    bool buy = false;
    double qty = 0;         // positive quantity this record carries
    double price = 0;
    std::optional<double> commission;  // sign as reported
    std::optional<double> fees;        // sign as reported
    std::optional<double> swap;        // summed with its sign
    std::optional<double> profit;      // realised profit reported on the execution
    std::string direction;  // "in", "out", "in/out" or empty; only "out" changes matching
    std::string label;      // human reference such as "Row 12"
    double fill_qty = 0;    // quantity of the whole execution; 0 means qty is the whole execution
    std::optional<double> stop;    // stop price attached by the statement reader
    std::optional<double> target;  // target price attached by the statement reader

    bool operator==(const Fill&) const = default;
};

// The quantity of the whole execution: fill_qty when above zero, else qty.
inline double whole_quantity(const Fill& fill) { return fill.fill_qty > 0 ? fill.fill_qty : fill.qty; }

}  // namespace quillmark
