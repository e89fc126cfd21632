#pragma once
// The tables of a report laid out as titled sections (HTML statements and the same reports saved as
// workbooks): title rows name a section, a header row starts a table, data rows follow it, and the
// next title row ends it. The table of trades is chosen among them and MetaTrader's ambiguous
// columns are relabelled.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sources/common.h"
#include "sources/neighbours.h"

namespace quillmark::sources {

using PageRow = std::vector<std::string>;

struct ReportTable {
    std::string section;            // the title above the table, ASCII lower case; empty before the first
    PageRow header;
    std::size_t header_row = 0;     // index of the header among the rows read
    std::vector<std::size_t> rows;  // indices of the data rows
    std::size_t score = 0;          // generic fields the header maps
};

// A row that carries a trade: it starts with a date, holds a date and time among its first cells, or totals.
bool is_report_data_row(const PageRow& row);
// The report's table of trades: a history table with a closing direction, else the positions table,
// else the best-scoring table with most rows (the later on a tie). None without data rows.
const ReportTable* choose_report_table(const std::vector<ReportTable>& tables);
// The first table that its section alone picks (a history table with a closing direction, else the
// positions table); none when no section picks one.
const ReportTable* section_report_table(const std::vector<ReportTable>& tables);
// The header with MetaTrader's columns renamed in deals, positions and closed-transactions sections.
PageRow relabelled_header(const ReportTable& table);
bool relabels_section(std::string_view section);

// Reads the tables of `count` rows given by `row_at(i)`. Rows of an HTML page have their own lengths;
// rows of a sheet all span the sheet (`uniform_rows`), so there only the count of filled cells
// tells a title row.
template <class RowAt>
std::vector<ReportTable> find_report_tables(std::size_t count, RowAt&& row_at, bool uniform_rows) {
    std::vector<ReportTable> tables;
    std::string section;
    bool in_table = false;
    for (std::size_t r = 0; r < count; ++r) {
        decltype(auto) row = row_at(r);
        std::size_t filled = 0, first_filled = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (!row[i].empty()) {
                if (filled == 0) first_filled = i;
                ++filled;
            }
        }
        if (filled == 1 && (uniform_rows || row.size() <= 2)) {
            section = ascii_lower(row[first_filled]);
            in_table = false;
            continue;
        }
        if (in_table && row.size() == tables.back().header.size()) {
            if (is_report_data_row(row)) tables.back().rows.push_back(r);
            continue;
        }
        std::size_t non_blank = 0;
        for (const auto& cell : row) {
            if (!is_blank(cell)) ++non_blank;
        }
        if (non_blank >= 3) {
            const std::size_t score = mapped_field_count(row);
            if (score > 2) {
                tables.push_back(ReportTable{section, row, r, {}, score});
                in_table = true;
                continue;
            }
        }
        in_table = false;
    }
    return tables;
}

}  // namespace quillmark::sources
