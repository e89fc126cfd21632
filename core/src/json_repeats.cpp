// Finding member names that one JSON object repeats, which parsing itself folds into one member.
#include <algorithm>

#include "quillmark/json.h"
#include "quillmark/json_repeats.h"

namespace quillmark {
namespace {

// "~" and "/" escaped as a JSON pointer token.
std::string pointer_token(std::string_view name) {
    std::string token;
    for (char c : name) {
        if (c == '~')
            token += "~0";
        else if (c == '/')
            token += "~1";
        else
            token += c;
    }
    return token;
}

// Walks the text once, keeping for each open object its path and the names seen so far, and for
// each open array the index of its next element.
class RepeatFinder : public nlohmann::json_sax<Json> {
public:
    std::vector<RepeatedMember> found;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        levels_.push_back({child_path(), {}, {}, false});
        return true;
    }
    bool key(string_t& name) override {
        Level& level = levels_.back();
        if (std::find(level.names.begin(), level.names.end(), name) != level.names.end())
            found.push_back({level.path, name});
        else
            level.names.push_back(name);
        level.current = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        levels_.push_back({child_path(), {}, {}, true});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Level {
        std::string path;
        std::vector<std::string> names;  // objects: the names seen
        std::string current;             // objects: the member being read
        bool array = false;
        std::size_t index = 0;           // arrays: the element being read
    };

    // The path of the value about to be read.
    std::string child_path() const {
        if (levels_.empty()) return {};
        const Level& parent = levels_.back();
        return parent.path + "/" + (parent.array ? std::to_string(parent.index) : pointer_token(parent.current));
    }
    bool value() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
    std::vector<Level> levels_;
};

}  // namespace

std::vector<RepeatedMember> repeated_members(std::string_view text) {
    RepeatFinder finder;
    try {
        Json::sax_parse(text.begin(), text.end(), &finder);
    } catch (const std::exception&) {
        return {};
    }
    return finder.found;
}

}  // namespace quillmark
