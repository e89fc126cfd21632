#pragma once
// A small pull reader of XML for workbook parts: elements, attributes and text, read piece by
// piece so a sheet of hundreds of megabytes never sits in memory whole. It expands only the
// predefined and numeric entities and never a document type's own, and caps each item's size.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/error.h"

namespace quillmark::sources {

class XmlPull {
public:
    // Fills the buffer with up to n bytes and answers how many; 0 at the end.
    using Source = std::function<Result<std::size_t>(char* buffer, std::size_t n)>;

    explicit XmlPull(Source source) : source_(std::move(source)) {}
    explicit XmlPull(std::string_view whole) : buffer_(whole), at_end_(true) {}

    enum class Event { Start, End, Text, Done };
    // The next event; <a/> gives a Start and then an End.
    Result<Event> next();
    // The local name (without a prefix) of the element of the last Start or End.
    std::string_view name() const { return name_; }
    // The value of the attribute with this local name on the last Start, entities expanded.
    std::optional<std::string> attribute(std::string_view local_name) const;
    // The text of the last Text event, entities expanded.
    const std::string& text() const { return text_; }

private:
    Result<bool> fill_more();
    // The position of `needle` at or after `from`, reading more as needed; npos at the end of input.
    Result<std::size_t> find(std::size_t from, std::string_view needle);
    Result<std::size_t> find_tag_end(std::size_t from);
    void compact();
    void read_start_tag(std::string_view inside);

    Source source_;
    std::unique_ptr<char[]> chunk_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool at_end_ = false;
    bool pending_end_ = false;
    std::string name_;
    std::string text_;
    std::string tag_;
    struct Attr {
        std::size_t name_begin, name_length, value_begin, value_length;
    };
    std::vector<Attr> attrs_;
};

// Entities (&lt; &gt; &amp; &quot; &apos; &#N; &#xN;) expanded; unknown ones kept as written.
std::string expand_entities(std::string_view raw);
void append_code_point(std::string& out, std::uint32_t c);

}  // namespace quillmark::sources
