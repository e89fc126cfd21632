/*
 * Turns XML into a sequence of Start, End and Text events while holding only a sliding window of
 * the input. next() looks at the byte at pos_, uses find() or find_tag_end() to locate the end of
 * the item, copies what the caller may ask for into text_, name_ or tag_, and moves pos_ past it.
 * The search helpers call fill_more() when the window runs out, which may compact the buffer;
 * offsets are therefore kept relative to pos_, and views into the buffer must not be used across a
 * refill.
 */
#include "sources/xml_pull.h"

#include <fmt/format.h>

#include "sources/common.h"

namespace quillmark::sources {

namespace {

// One tag, text run or comment may not exceed this; a cell of 16 MB is no statement.
constexpr std::size_t MAX_ITEM = 16u << 20;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops a namespace prefix: "r:id" gives "id", and a name without a colon is returned whole.
std::string_view local_part(std::string_view qualified) {
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

CoreError malformed() { return damaged_sheet("the sheet's XML is malformed"); }

}  // namespace

// Zero, surrogates and values past 0x10FFFF aren't characters XML can carry, so U+FFFD is written
// in their place.
void append_code_point(std::string& out, std::uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    append_utf8(out, c);
}

// Copies the text between ampersands unchanged and replaces each known entity. Each result goes
// straight to the output and isn't scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
std::string expand_entities(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const auto amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        // Entities are short: the search for their end stays near the ampersand, so text full of
        // bare ampersands is still read in linear time.
        const auto near = raw.substr(amp, 13).find(';');
        // The position found is relative to the ampersand and is made absolute here. The 13-byte
        // window includes the ampersand, so at most 11 characters may stand before the semicolon.
        const auto semi = near == std::string_view::npos ? near : amp + near;
        if (semi == std::string_view::npos) {
            // A bare ampersand is kept as text, and scanning resumes right behind it.
            out += '&';
            i = amp + 1;
            continue;
        }
        const std::string_view entity = raw.substr(amp + 1, semi - amp - 1);
        if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "amp") out += '&';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t value = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                // Testing the value before it is multiplied keeps it within 32 bits: at most
                // 1114111 * 16 + 15 = 17825791. A number that first passes the limit on its last
                // digit, such as 1114112, leaves the loop as valid and becomes U+FFFD; with
                // further digits the entity is kept as written.
                if (d < 0 || value > 0x10FFFF) {
                    ok = false;
                    break;
                }
                // For #x41 the value goes 4, then 4 * 16 + 1 = 65, the letter A.
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (!ok) {
                out.append(raw.substr(amp, semi - amp + 1));
            } else {
                append_code_point(out, value);
            }
        } else {
            out.append(raw.substr(amp, semi - amp + 1));
        }
        i = semi + 1;
    }
    return out;
}

// Appends one chunk and answers whether there was anything to add. The end is remembered, so the
// source isn't asked again after it answers 0; a reader built from a whole string starts in that
// state and never calls its empty source.
Result<bool> XmlPull::fill_more() {
    if (at_end_) return false;
    compact();
    constexpr std::size_t CHUNK = 1 << 16;
    if (!chunk_) chunk_.reset(new char[CHUNK]);  // left uninitialised: it is filled before use
    QM_TRY_ASSIGN(n, source_(chunk_.get(), CHUNK));
    buffer_.append(chunk_.get(), n);
    if (n == 0) at_end_ = true;
    return n > 0;
}

// Drops consumed bytes only when they are more than 64 KB and more than half the buffer, so each
// erase moves fewer bytes than it frees. With 200000 buffered and pos_ at 120000, the 80000 unread
// bytes move to the front.
void XmlPull::compact() {
    if (pos_ > (1u << 16) && pos_ * 2 > buffer_.size()) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
}

Result<std::size_t> XmlPull::find(std::size_t from, std::string_view needle) {
    // `from` is relative to pos_ so compaction cannot move it.
    for (;;) {
        const auto at = buffer_.find(needle, pos_ + from);
        if (at != std::string::npos) return at - pos_;
        // The cap is tested only after the needle wasn't found in what is buffered, and it stops
        // an unterminated item from growing the buffer without end.
        if (buffer_.size() - pos_ > MAX_ITEM) {
            return fail(workbook_refusal("an item of the workbook is larger than 16 MB"));
        }
        // Resumes just early enough to catch a needle split across two chunks: with 9 bytes
        // buffered and a needle of 3, the search restarts at 7, as the last two bytes may be its
        // beginning.
        from = buffer_.size() - pos_ >= needle.size() ? buffer_.size() - pos_ - needle.size() + 1 : 0;
        QM_TRY_ASSIGN(more, fill_more());
        if (!more) return std::string::npos;
    }
}

// Finds the closing bracket of a tag while ignoring any inside a quoted value, as in a b="x>y".
// The open quote and the relative position both survive a refill.
Result<std::size_t> XmlPull::find_tag_end(std::size_t from) {
    char quote = 0;
    std::size_t i = from;
    for (;;) {
        while (pos_ + i < buffer_.size()) {
            const char c = buffer_[pos_ + i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
            ++i;
        }
        if (i > MAX_ITEM) return fail(workbook_refusal("an item of the workbook is larger than 16 MB"));
        QM_TRY_ASSIGN(more, fill_more());
        if (!more) return std::string::npos;
    }
}

// Records attributes as offsets into tag_, a private copy of the tag, so they stay valid while the
// buffer moves on. For c r="B2" the entry is name at 2, length 1, and value at 5, length 2. A name
// without an equals sign or a quoted value is passed over without an entry.
void XmlPull::read_start_tag(std::string_view inside) {
    tag_.assign(inside);
    attrs_.clear();
    std::size_t i = 0;
    while (i < tag_.size() && !is_space(tag_[i]) && tag_[i] != '/') ++i;
    name_.assign(local_part(std::string_view(tag_).substr(0, i)));
    while (i < tag_.size()) {
        while (i < tag_.size() && (is_space(tag_[i]) || tag_[i] == '/')) ++i;
        const std::size_t name_begin = i;
        while (i < tag_.size() && tag_[i] != '=' && !is_space(tag_[i])) ++i;
        const std::size_t name_end = i;
        while (i < tag_.size() && is_space(tag_[i])) ++i;
        if (i >= tag_.size() || tag_[i] != '=') continue;
        ++i;
        while (i < tag_.size() && is_space(tag_[i])) ++i;
        if (i >= tag_.size() || (tag_[i] != '"' && tag_[i] != '\'')) continue;
        const char quote = tag_[i++];
        const std::size_t value_begin = i;
        while (i < tag_.size() && tag_[i] != quote) ++i;
        attrs_.push_back({name_begin, name_end - name_begin, value_begin, i - value_begin});
        if (i < tag_.size()) ++i;
    }
}

// Values are expanded only when asked for. If two prefixes share a local name, the first in the
// tag wins.
std::optional<std::string> XmlPull::attribute(std::string_view local_name) const {
    for (const auto& a : attrs_) {
        const std::string_view name(tag_.data() + a.name_begin, a.name_length);
        if (local_part(name) == local_name) {
            const std::string_view value(tag_.data() + a.value_begin, a.value_length);
            if (value.find('&') == std::string_view::npos) return std::string(value);
            return expand_entities(value);
        }
    }
    return std::nullopt;
}

// Skips declarations, comments and document types in the loop until there is an event to return.
// No stack of open elements is kept, so callers track nesting with their own flags.
Result<XmlPull::Event> XmlPull::next() {
    // The second half of an empty element. name_ hasn't changed since its Start, so name() is
    // still right.
    if (pending_end_) {
        pending_end_ = false;
        return Event::End;
    }
    for (;;) {
        if (pos_ >= buffer_.size()) {
            QM_TRY_ASSIGN(more, fill_more());
            if (!more) return Event::Done;
        }
        if (buffer_[pos_] != '<') {
            QM_TRY_ASSIGN(lt, find(0, "<"));
            // Without another tag, the rest of the input is one final text run.
            const std::size_t length = lt == std::string::npos ? buffer_.size() - pos_ : lt;
            const std::string_view raw(buffer_.data() + pos_, length);
            text_ = raw.find('&') == std::string_view::npos ? std::string(raw) : expand_entities(raw);
            pos_ += length;
            return Event::Text;
        }
        // Make sure enough is buffered to tell what kind of markup this is.
        while (buffer_.size() - pos_ < 9) {
            QM_TRY_ASSIGN(more, fill_more());
            if (!more) break;
        }
        // Nine bytes are the length of the CDATA opener, the longest one tested; near the end of
        // input there may be fewer. Comments and CDATA must be tested before the general "<!"
        // case, which would match them too.
        const std::string_view head(buffer_.data() + pos_, std::min<std::size_t>(9, buffer_.size() - pos_));
        if (head.starts_with("<?")) {
            QM_TRY_ASSIGN(end, find(2, "?>"));
            if (end == std::string::npos) return fail(malformed());
            pos_ += end + 2;
            continue;
        }
        if (head.starts_with("<!--")) {
            QM_TRY_ASSIGN(end, find(4, "-->"));
            if (end == std::string::npos) return fail(malformed());
            pos_ += end + 3;
            continue;
        }
        if (head.starts_with("<![CDATA[")) {
            QM_TRY_ASSIGN(end, find(9, "]]>"));
            if (end == std::string::npos) return fail(malformed());
            // CDATA is literal, so entities aren't expanded. The end counts from pos_, so the 9
            // bytes of the opener are taken off to get the length.
            text_.assign(buffer_, pos_ + 9, end - 9);
            pos_ += end + 3;
            return Event::Text;
        }
        if (head.starts_with("<!")) {
            // A document type: skipped whole, its entities are never expanded.
            int depth = 0;
            std::size_t i = 2;
            for (;;) {
                if (pos_ + i >= buffer_.size()) {
                    if (i > MAX_ITEM) return fail(malformed());
                    QM_TRY_ASSIGN(more, fill_more());
                    if (!more) return fail(malformed());
                    continue;
                }
                const char c = buffer_[pos_ + i];
                // A closing bracket inside the square brackets of an internal subset ends a
                // declaration there, not the document type, so it counts only at depth 0.
                if (c == '[') ++depth;
                else if (c == ']') --depth;
                else if (c == '>' && depth <= 0) break;
                ++i;
            }
            pos_ += i + 1;
            continue;
        }
        QM_TRY_ASSIGN(end, find_tag_end(1));
        if (end == std::string::npos) return fail(malformed());
        // This view stays good because nothing refills the buffer before the name or tag is copied
        // out of it; advancing pos_ moves no bytes.
        std::string_view inside(buffer_.data() + pos_ + 1, end - 1);
        pos_ += end + 1;
        if (inside.starts_with("/")) {
            inside.remove_prefix(1);
            while (!inside.empty() && is_space(inside.back())) inside.remove_suffix(1);
            name_.assign(local_part(inside));
            return Event::End;
        }
        const bool empty_element = inside.ends_with("/");
        if (empty_element) inside.remove_suffix(1);
        if (inside.empty()) return fail(malformed());
        read_start_tag(inside);
        // Set after the tag is read, so the following call gives the matching End.
        pending_end_ = empty_element;
        return Event::Start;
    }
}

}  // namespace quillmark::sources
