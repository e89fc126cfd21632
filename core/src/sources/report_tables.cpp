/*
 * Recognises the data rows of a sectioned report, picks the table that holds the trades and gives
 * its columns unambiguous names. `find_report_tables` calls the row test while it collects tables;
 * choosing and relabelling work on the finished list. Section names are compared exactly, so they
 * must already be lower case. The chosen table is returned as a pointer into the caller's vector,
 * which must outlive it and stay unmodified.
 */
#include "sources/report_tables.h"

namespace quillmark::sources {

namespace {

bool starts_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

}  // namespace

bool is_report_data_row(const PageRow& row) {
    if (row.empty()) return false;
    if (starts_with_digit(row[0]) && parse_broker_date(row[0], false).size() >= 10) return true;
    for (std::size_t i = 0; i < row.size() && i < 8; ++i) {
        const std::string_view cell = trim_view(row[i]);
        // Sixteen characters is the length of a date with hours and minutes, such as "2024.01.02
        // 03:04"; the colon and the date separator rule out long plain numbers.
        if (cell.size() >= 16 && starts_with_digit(cell) && cell.find(':') != std::string_view::npos &&
            cell.find_first_of("-./") != std::string_view::npos)
            return true;
    }
    return ascii_lower(trim_view(row[0])) == "totals";
}

const ReportTable* section_report_table(const std::vector<ReportTable>& tables) {
    // This pass covers all the tables before positions are considered, so a qualifying history
    // table wins even when it comes after a positions table.
    for (const auto& t : tables) {
        if (t.rows.empty() || t.section != "history") continue;
        for (const auto& cell : t.header) {
            if (ascii_lower(cell) == "closing direction") return &t;
        }
    }
    for (const auto& t : tables) {
        if (!t.rows.empty() && t.section == "positions") return &t;
    }
    return nullptr;
}

const ReportTable* choose_report_table(const std::vector<ReportTable>& tables) {
    if (const ReportTable* by_section = section_report_table(tables)) return by_section;
    const ReportTable* best = nullptr;
    for (const auto& t : tables) {
        if (t.rows.empty()) continue;
        // The score decides first and the row count second; `>=` lets the later table win when
        // both are equal.
        if (!best || t.score > best->score || (t.score == best->score && t.rows.size() >= best->rows.size())) {
            best = &t;
        }
    }
    return best;
}

bool relabels_section(std::string_view section) {
    return section == "deals" || section == "positions" || section.starts_with("closed transactions");
}

PageRow relabelled_header(const ReportTable& table) {
    if (!relabels_section(table.section)) return table.header;
    PageRow header;
    bool seen_time = false, seen_price = false;
    for (const auto& cell : table.header) {
        const std::string trimmed(trim_view(cell));
        const std::string key = ascii_lower(trimmed);
        if (key == "time") {
            // Repeated names are told apart by order: "Time, Price, Time, Price" becomes "Open
            // Time, Open Price, Close Time, Close Price". One name goes out for each one in, so
            // the data rows still line up.
            header.push_back(seen_time ? "Close Time" : "Open Time");
            seen_time = true;
        } else if (key == "price") {
            header.push_back(seen_price ? "Close Price" : "Open Price");
            seen_price = true;
        } else if (key == "deal" || key == "position") {
            header.push_back("Ticket");
        } else if (key == "profit") {
            header.push_back("Gross P&L");
        } else {
            header.push_back(trimmed);
        }
    }
    return header;
}

}  // namespace quillmark::sources
