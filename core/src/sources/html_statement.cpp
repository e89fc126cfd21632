// HTML statements: the report's table rows read with an HTML5 parser, the table of trades
// chosen among them, and MetaTrader's ambiguous columns relabelled.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <gumbo.h>

#include "quillmark/sources.h"
#include "sources/common.h"
#include "sources/neighbours.h"
#include "sources/report_tables.h"

namespace quillmark {

namespace {

using sources::PageRow;

constexpr const char* NO_TABLE =
    "No table of trades was found in this HTML file. Save the report from the platform again, or export it as CSV.";

bool is_element(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// A cell whose opening tag mentions "hidden" (class, style or attribute) is not shown by the report.
bool is_hidden(const GumboElement& element) {
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (ascii_lower(attr->name).find("hidden") != std::string::npos ||
            ascii_lower(attr->value).find("hidden") != std::string::npos)
            return true;
    }
    return false;
}

// The byte length of the white space character at `at`, or 0. Only a window as long as the longest
// white space character is looked at, so the scan stays linear however much text follows.
std::size_t white_length_at(std::string_view text, std::size_t at) {
    const std::string_view window = text.substr(at, 3);
    const std::string_view rest = trim_view(window);
    if (rest.data() == window.data()) return 0;
    // The window may hold several white space characters; take the first one only.
    const auto lead = static_cast<unsigned char>(window[0]);
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
}

// Splits at Unicode white space (no-break spaces included) and joins the pieces with single spaces.
std::string collapse_white(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const auto n = white_length_at(text, i)) {
            i += n;
            continue;
        }
        // The word runs to the next white space character.
        std::size_t j = i;
        while (j < text.size() && white_length_at(text, j) == 0) {
            ++j;
            while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        }
        if (!out.empty()) out += ' ';
        out.append(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// The visible text of a cell: its text nodes in order, leaving out nested tables, scripts and styles.
std::string cell_text(const GumboNode* cell) {
    std::string text;
    std::vector<const GumboNode*> stack{cell};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            text += node->v.text.text;
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT) continue;  // template contents are not shown
        if (node != cell && (is_element(node, GUMBO_TAG_TABLE) || is_element(node, GUMBO_TAG_SCRIPT) ||
                             is_element(node, GUMBO_TAG_STYLE)))
            continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return collapse_white(text);
}

// Every table row of the page in document order, as the texts of its shown cells.
std::vector<PageRow> page_rows(const GumboNode* root) {
    std::vector<PageRow> rows;
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE &&
            node->type != GUMBO_NODE_DOCUMENT)
            continue;
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        if (is_element(node, GUMBO_TAG_TR)) {
            PageRow row;
            for (unsigned i = 0; i < children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(children.data[i]);
                if (!is_element(child, GUMBO_TAG_TD) && !is_element(child, GUMBO_TAG_TH)) continue;
                if (is_hidden(child->v.element)) continue;
                row.push_back(cell_text(child));
            }
            if (!row.empty()) rows.push_back(std::move(row));
        }
        for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return rows;
}

// The parser's memory, handed out from large blocks and released all at once: the parser makes
// many small allocations, and freeing its tree node by node recurses as deep as the page is nested.
class ParserArena {
public:
    ~ParserArena() {
        for (void* block : blocks_) std::free(block);
    }
    static void* allocate(void* self, std::size_t size) { return static_cast<ParserArena*>(self)->take(size); }
    static void release(void*, void*) {}

private:
    void* take(std::size_t size) {
        size = (size + 15) & ~std::size_t{15};
        if (size > BLOCK / 4) {
            // Large buffers get a block of their own.
            void* block = std::malloc(size);
            if (!block) std::abort();
            blocks_.push_back(block);
            return block;
        }
        if (left_ < size) {
            // Blocks grow from small to BLOCK, so a short page costs little.
            next_block_ = std::min(next_block_ * 2, BLOCK);
            current_ = static_cast<char*>(std::malloc(next_block_));
            if (!current_) std::abort();
            blocks_.push_back(current_);
            left_ = next_block_;
        }
        void* p = current_;
        current_ += size;
        left_ -= size;
        return p;
    }
    static constexpr std::size_t BLOCK = 1 << 20;
    std::vector<void*> blocks_;
    char* current_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_block_ = 8 * 1024;
};

// A report's rows, cut into slices of about SLICE bytes that each start at a row's opening tag:
// the parser's tree for a whole 20 MB report would take some 30 times the file's size, a slice's
// takes little. A row runs up to the next row's opening tag, so cutting there keeps every row whole;
// the text before the first row holds no table row and is not parsed.
constexpr std::size_t SLICE = 256 * 1024;

bool is_row_tag_at(std::string_view text, std::size_t i) {
    if (i + 3 >= text.size() || text[i] != '<' || (text[i + 1] | 0x20) != 't' || (text[i + 2] | 0x20) != 'r')
        return false;
    const char next = text[i + 3];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\f';
}

std::vector<std::pair<std::size_t, std::size_t>> row_slices(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        if (!is_row_tag_at(text, i)) continue;
        if (start == std::string_view::npos) {
            start = i;
        } else if (i - start >= SLICE) {
            slices.emplace_back(start, i);
            start = i;
        }
    }
    if (start != std::string_view::npos) slices.emplace_back(start, text.size());
    return slices;
}

// The position of the first "</name" at or after `from`, the name in any ASCII letter case.
std::size_t find_end_tag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t i = text.find("</", from); i != std::string_view::npos; i = text.find("</", i + 1)) {
        const std::string_view candidate = text.substr(i + 2, name.size());
        if (candidate.size() == name.size() && ascii_lower(candidate) == name) return i;
    }
    return std::string_view::npos;
}

// The HTML parser spends time in proportion to the depth of open elements for each tag, so a
// page nested thousands deep would take hours. This estimates the depth the parser will reach,
// closing cells, rows and same-name paragraphs as it would, and tells when it passes `limit`.
bool nesting_too_deep(std::string_view text, std::size_t limit) {
    static constexpr std::string_view VOID_ELEMENTS[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                                         "input", "link", "meta", "param", "source", "track",
                                                         "wbr", "basefont", "bgsound", "frame", "keygen"};
    static constexpr std::string_view RAW_TEXT[] = {"script", "style", "textarea", "title", "xmp", "plaintext"};
    std::vector<std::string> open;
    auto pop_to = [&](auto matches) {
        for (std::size_t i = open.size(); i-- > 0;) {
            if (matches(open[i])) {
                open.resize(i);
                return;
            }
        }
    };
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        ++i;
        if (text.substr(i).starts_with("!--")) {
            const auto end = text.find("-->", i + 3);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        const bool closing = i < text.size() && text[i] == '/';
        if (closing) ++i;
        std::size_t j = i;
        while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
        if (j == i) continue;
        const std::string name = ascii_lower(text.substr(i, j - i));
        i = j;
        if (closing) {
            pop_to([&](const std::string& n) { return n == name; });
            continue;
        }
        if (std::find(std::begin(VOID_ELEMENTS), std::end(VOID_ELEMENTS), name) != std::end(VOID_ELEMENTS)) continue;
        if (std::find(std::begin(RAW_TEXT), std::end(RAW_TEXT), name) != std::end(RAW_TEXT)) {
            const auto end = find_end_tag(text, i, name);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (name == "td" || name == "th") {
            for (std::size_t k = open.size(); k-- > 0;) {
                if (open[k] == "td" || open[k] == "th") {
                    open.resize(k);
                    break;
                }
                if (open[k] == "tr" || open[k] == "table") break;
            }
        } else if (name == "tr") {
            for (std::size_t k = open.size(); k-- > 0;) {
                if (open[k] == "tr") {
                    open.resize(k);
                    break;
                }
                if (open[k] == "table") break;
            }
        } else if (!open.empty() && open.back() == name &&
                   (name == "p" || name == "li" || name == "option" || name == "dt" || name == "dd")) {
            open.pop_back();
        }
        open.push_back(name);
        if (open.size() > limit) return true;
    }
    return false;
}

}  // namespace

Result<ReadFileReply> read_html_statement(std::string_view text) {
    // Reports nest a dozen elements deep; far deeper pages are refused before parsing.
    if (nesting_too_deep(text, 256)) return validation_error(NO_TABLE);
    std::vector<PageRow> rows;
    for (const auto& [begin, end] : row_slices(text)) {
        ParserArena arena;
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        options.allocator = &ParserArena::allocate;
        options.deallocator = &ParserArena::release;
        options.userdata = &arena;
        options.fragment_context = GUMBO_TAG_TBODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        GumboOutput* output = gumbo_parse_with_options(&options, text.data() + begin, end - begin);
        if (!output) return validation_error(NO_TABLE);
        auto slice_rows = page_rows(output->document);
        rows.insert(rows.end(), std::make_move_iterator(slice_rows.begin()), std::make_move_iterator(slice_rows.end()));
        // The slice's tree lives in the arena and goes with it.
    }
    const auto tables =
        sources::find_report_tables(rows.size(), [&](std::size_t i) -> const PageRow& { return rows[i]; }, false);
    const sources::ReportTable* chosen = sources::choose_report_table(tables);
    if (!chosen) return validation_error(NO_TABLE);
    ReadFileReply reply;
    reply.kind = "html";
    append_csv_record(reply.csv_text, sources::relabelled_header(*chosen));
    for (std::size_t i : chosen->rows) append_csv_record(reply.csv_text, rows[i]);
    return reply;
}

}  // namespace quillmark
