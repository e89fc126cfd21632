/*
 * Joins the texts of a rows part into JSON, either as one object or as one object a line. For
 * pieces, rows and then lists gather in two open arrays; when the next text does not fit, both
 * arrays are written out as a piece and started afresh. A written piece stays without its closing
 * brace until it is known whether another follows. The part is only read and must outlive the
 * writer, which keeps a reference to it.
 */
#include "dashboard/pieces.h"

#include "quillmark/json_writing.h"

namespace quillmark::dashboard {
namespace {

std::string_view row_text(const RowsPartTexts& part, std::size_t i) {
    // A row starts where the one before it ends: with row_ends {5, 9}, row 1 is the 4 bytes from
    // 5. The view points into part.rows, and i must be below row_ends.size().
    const std::size_t start = i ? part.row_ends[i - 1] : 0;
    return std::string_view(part.rows).substr(start, part.row_ends[i] - start);
}

// Writes pieces one after another into one text, a line each: rows first, then lists, each piece
// closed when full.
class PieceWriter {
public:
    // A piece size of 0 becomes 1, as the reserve below divides by it.
    PieceWriter(const RowsPartTexts& part, std::size_t piece_size) : part_(part), size_(std::max<std::size_t>(piece_size, 1)) {
        std::size_t size = part.days.size() + part.rows.size() + part.row_ends.size() + part.sections.size();
        for (const auto& list : part.lists) size += list.text.size() + 1;
        // Each piece repeats the opening and its few member names; lists sent whole add a run head.
        out_.reserve(size + (size / size_ + 2) * (part.opening.size() + 64));
    }

    void add_row(std::string_view text) {
        if (!fits(text.size())) close();
        if (rows_.size() > 1) rows_.push_back(',');
        rows_ += text;
    }

    void add_list(std::string_view text) {
        if (!fits(text.size())) close();
        if (lists_.size() > 1) lists_.push_back(',');
        lists_ += text;
    }

    // A list sent whole: its entries in runs that fill the pieces.
    void add_whole_list(const LiftedList& list) {
        const std::vector<std::string_view> entries = array_entries(list.text);
        std::string head = "{\"path\":";
        append_json_value(head, list.path);
        head += ",\"length\":";
        append_json_integer(head, std::int64_t(entries.size()));
        head += ",\"from\":";
        std::size_t next = 0;
        // The body runs once even for an empty list, so the page still gets its path with length
        // 0.
        do {
            std::string run = head;
            append_json_integer(run, std::int64_t(next));
            run += ",\"entries\":[";
            const std::size_t from = next;
            for (; next < entries.size(); ++next) {
                // The first entry of a run goes in untested, so next advances on each pass and the
                // loop ends even when one entry exceeds a piece. The 3 counts the comma and the
                // closing "]}".
                if (next > from && !fits(run.size() + entries[next].size() + 3)) break;
                if (next > from) run.push_back(',');
                run += entries[next];
            }
            run += "]}";
            add_list(run);
        } while (next < entries.size());
    }

    std::string finish() {
        // Closes even when nothing was added, so there is at least one piece to carry the days and
        // sections.
        close();
        out_ += ",\"next\":null}";
        return std::move(out_);
    }

private:
    bool fits(std::size_t more) const {
        // An empty piece takes a text of any length; otherwise an oversized one could never be
        // placed. Opening, days and sections are not counted. At size 100, a 40-byte row leaves 41
        // + 1 bytes held, so a 60-byte row makes 102 and starts a new piece.
        const bool empty = rows_.size() == 1 && lists_.size() == 1;
        return empty || rows_.size() + lists_.size() + more <= size_;
    }

    // Ends the piece being filled; the one before it is closed with the number of this one as "next".
    void close() {
        const bool first = pieces_ == 0;
        if (!first) {
            out_ += ",\"next\":";
            // Pieces count from 0, so pieces_ is still the number of the piece about to be
            // written.
            append_json_integer(out_, std::int64_t(pieces_));
            out_ += "}\n";
        }
        out_ += part_.opening;
        if (first) out_.append(",\"days\":").append(part_.days);
        out_.append(",\"rows\":").append(rows_).push_back(']');
        if (first) out_.append(",\"sections\":").append(part_.sections);
        out_.append(",\"lists\":").append(lists_).push_back(']');
        ++pieces_;
        rows_ = "[";
        lists_ = "[";
    }

    const RowsPartTexts& part_;
    std::size_t size_;
    std::string rows_ = "[";
    std::string lists_ = "[";
    std::size_t pieces_ = 0;
    std::string out_;
};

}  // namespace

std::string whole_rows_part(const RowsPartTexts& part) {
    // row_ends.size() stands for the commas between rows, and 64 covers the member names and
    // brackets.
    std::size_t size = part.opening.size() + part.days.size() + part.rows.size() + part.row_ends.size() +
                       part.sections.size() + 64;
    for (const auto& list : part.lists) size += list.text.size() + 1;
    std::string out;
    out.reserve(size);
    out += part.opening;
    out += ",\"days\":";
    out += part.days;
    out += ",\"rows\":[";
    for (std::size_t i = 0; i < part.row_ends.size(); ++i) {
        if (i) out.push_back(',');
        out += row_text(part, i);
    }
    out += "],\"sections\":";
    out += part.sections;
    out += ",\"lists\":[";
    for (std::size_t i = 0; i < part.lists.size(); ++i) {
        if (i) out.push_back(',');
        out += part.lists[i].text;
    }
    out += "]}";
    return out;
}

std::string rows_part_pieces(const RowsPartTexts& part, std::size_t piece_size) {
    PieceWriter writer(part, piece_size);
    for (std::size_t i = 0; i < part.row_ends.size(); ++i) writer.add_row(row_text(part, i));
    for (const auto& list : part.lists) {
        // Only a list with whole set may be cut; other texts go in undivided.
        if (list.whole) writer.add_whole_list(*list.whole);
        else writer.add_list(list.text);
    }
    return writer.finish();
}

}  // namespace quillmark::dashboard
