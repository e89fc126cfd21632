#pragma once
// Shared by the statement format tests: parse a CSV text with one format, and check what each
// single data row under a header becomes (one record, or one skipped row with its reason).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/brokers.h"

namespace quillmark {

inline ParsedStatement parse_with(std::string_view format, const std::string& csv) {
    return find_statement_format(format)->parse(statement_table_from_csv(csv));
}

inline const std::vector<Fill>& fills_of(const ParsedStatement& parsed) {
    return std::get<std::vector<Fill>>(parsed.rows);
}
inline const std::vector<Trade>& trades_of(const ParsedStatement& parsed) {
    return std::get<std::vector<Trade>>(parsed.rows);
}

// One data row under a header: the record it gives, or the reason it was skipped.
struct RowCase {
    const char* name;
    std::string row;
    const char* reason;  // "" when the row becomes a record
};

// Record is Fill or Trade: the kind of rows the format gives.
template <class Record>
void expect_row_outcomes(std::string_view format, const std::string& header, const std::vector<RowCase>& cases) {
    for (const auto& c : cases) {
        ParsedStatement parsed = parse_with(format, header + "\n" + c.row + "\n");
        const auto& records = std::get<std::vector<Record>>(parsed.rows);
        if (*c.reason == '\0') {
            EXPECT_EQ(records.size(), 1u) << c.name;
            EXPECT_TRUE(parsed.skipped.empty()) << c.name << ": " << (parsed.skipped.empty() ? "" : parsed.skipped[0].reason);
        } else {
            EXPECT_TRUE(records.empty()) << c.name;
            ASSERT_EQ(parsed.skipped.size(), 1u) << c.name;
            EXPECT_EQ(parsed.skipped[0], (SkippedRow{"Row 2", c.reason})) << c.name;
        }
    }
}

}  // namespace quillmark
