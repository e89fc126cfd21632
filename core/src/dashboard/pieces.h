#pragma once
// The rows part of the dashboard reply written whole, or cut into pieces of about a given size so that a
// page reads a large part a piece at a time instead of in one long parse.
#include <cstddef>
#include <string>
#include <vector>

#include "dashboard/lists.h"

namespace quillmark::dashboard {

// The members of a rows part as text, before they are written out.
struct RowsPartTexts {
    std::string opening;                // {"dataVersion":…,"since":…
    std::string days;                   // the `days` array
    std::string rows;                   // the texts of the rows sent, one after another
    std::vector<std::size_t> row_ends;  // where each row's text ends in `rows`
    std::string sections;               // the `sections` object
    struct List {
        std::string text;                    // the list's {path, length, at, entries}
        const LiftedList* whole = nullptr;   // the list itself when it goes whole, so it may be cut
    };
    std::vector<List> lists;
};

// {opening, "days", "rows", "sections", "lists"} in one text.
std::string whole_rows_part(const RowsPartTexts& part);

// The same members cut into pieces, written one a line into one text, so that a page can take each
// piece in as the text arrives. Each piece is an object closed with "next": the number of the piece
// after it, or null after the last. The first piece holds the opening, `days`, `sections` and the first rows; every later one the opening
// and `rows` and `lists` only. Rows and list patches go whole into a piece; a list sent whole is cut into
// runs of entries {"path", "length", "from", "entries"} that the page puts one after another. A piece
// closes once it holds `piece_size` bytes of rows and lists; each holds at least one row or list run.
std::string rows_part_pieces(const RowsPartTexts& part, std::size_t piece_size);

}  // namespace quillmark::dashboard
