#pragma once
// Member names that one object of a JSON text gives twice. Parsing keeps only one of the two, so
// readers that must refuse repeats look them up in the text.
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// A repeated member: the JSON pointer of its object ("" for the outermost one, "/filter" for the
// member `filter`) and the name.
struct RepeatedMember {
    std::string object_path;
    std::string name;
};
// Every repeated member name of the text, in reading order; nothing for text that is not JSON.
std::vector<RepeatedMember> repeated_members(std::string_view text);

}  // namespace quillmark
