#pragma once
// An account's cost settings: commissions per contract and per root, point values, and the "no commissions" mark.
#include <map>
#include <optional>
#include <string>

namespace quillmark {

struct AccountCosts {
    std::optional<double> per_contract;          // money per contract
    std::map<std::string, double> per_root;      // root -> commission, replaces per_contract for that root
    std::map<std::string, double> point_values;  // root -> money per point per contract
    bool skipped = false;                        // the trader chose to give no commissions
    bool operator==(const AccountCosts&) const = default;
};

}  // namespace quillmark
