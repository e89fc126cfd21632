#include "dashboard/pieces.h"

#include "quillmark/json_writing.h"

namespace quillmark::dashboard {
namespace {

std::string_view row_text(const RowsPartTexts& part, std::size_t i) {
    const std::size_t start = i ? part.row_ends[i - 1] : 0;
    return std::string_view(part.rows).substr(start, part.row_ends[i] - start);
}

// Writes pieces one after another: rows first, then lists, each piece closed when full.
class PieceWriter {
public:
    PieceWriter(const RowsPartTexts& part, std::size_t piece_size) : part_(part), size_(std::max<std::size_t>(piece_size, 1)) {}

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
        do {
            std::string run = head;
            append_json_integer(run, std::int64_t(next));
            run += ",\"entries\":[";
            const std::size_t from = next;
            for (; next < entries.size(); ++next) {
                if (next > from && !fits(run.size() + entries[next].size() + 3)) break;
                if (next > from) run.push_back(',');
                run += entries[next];
            }
            run += "]}";
            add_list(run);
        } while (next < entries.size());
    }

    std::deque<std::string> finish() {
        close();
        return std::move(pieces_);
    }

private:
    bool fits(std::size_t more) const {
        const bool empty = rows_.size() == 1 && lists_.size() == 1;
        return empty || rows_.size() + lists_.size() + more <= size_;
    }

    void close() {
        std::string piece = part_.opening;
        if (pieces_.empty()) piece += ",\"days\":" + part_.days;
        piece += ",\"rows\":" + rows_ + "]";
        if (pieces_.empty()) piece += ",\"sections\":" + part_.sections;
        piece += ",\"lists\":" + lists_ + "]";
        pieces_.push_back(std::move(piece));
        rows_ = "[";
        lists_ = "[";
    }

    const RowsPartTexts& part_;
    std::size_t size_;
    std::string rows_ = "[";
    std::string lists_ = "[";
    std::deque<std::string> pieces_;
};

}  // namespace

std::string whole_rows_part(const RowsPartTexts& part) {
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

std::deque<std::string> rows_part_pieces(const RowsPartTexts& part, std::size_t piece_size) {
    PieceWriter writer(part, piece_size);
    for (std::size_t i = 0; i < part.row_ends.size(); ++i) writer.add_row(row_text(part, i));
    for (const auto& list : part.lists) {
        if (list.whole) writer.add_whole_list(*list.whole);
        else writer.add_list(list.text);
    }
    return writer.finish();
}

}  // namespace quillmark::dashboard
