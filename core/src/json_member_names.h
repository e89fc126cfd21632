#pragma once
// Telling, as the members of one JSON object come in, whether a name came before: the one check of
// repeated member names that every JSON reader and checker shares.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace quillmark {

// `NameAt` gives the name of the member at a place of the object. Places stay valid while the object
// grows, where pointers into its storage would not.
template <class NameAt>
class MemberNames {
public:
    explicit MemberNames(NameAt name_at) : name_at_(name_at) {}

    // Takes the member at `place`, the next one, and answers whether an earlier member has its name.
    // Small objects are searched directly; larger ones keep a set of places keyed by name, so an
    // object of many members is checked in linear time.
    bool repeats(std::size_t place) {
        if (!places_) {
            if (place < SEARCHED_DIRECTLY) {
                const std::string_view name = name_at_(place);
                for (std::size_t i = 0; i < place; ++i)
                    if (name_at_(i) == name) return true;
                return false;
            }
            places_ = std::make_unique<Places>(place * 2, ByName{name_at_}, SameName{name_at_});
            for (std::size_t i = 0; i < place; ++i) places_->insert(i);
        }
        return !places_->insert(place).second;
    }

private:
    static constexpr std::size_t SEARCHED_DIRECTLY = 16;
    struct ByName {
        NameAt name_at;
        std::size_t operator()(std::size_t place) const { return std::hash<std::string_view>{}(name_at(place)); }
    };
    struct SameName {
        NameAt name_at;
        bool operator()(std::size_t a, std::size_t b) const { return name_at(a) == name_at(b); }
    };
    using Places = std::unordered_set<std::size_t, ByName, SameName>;

    NameAt name_at_;
    std::unique_ptr<Places> places_;
};

}  // namespace quillmark
