// The score cards: the current trading and discipline scores with their words and trend figures.
#include "dashboard/sections.h"
#include "quillmark/numbers.h"

namespace quillmark::dashboard {
namespace {

// A whole number stored as a JSON integer that is not negative; floats such as 80.0 do not count.
std::optional<std::int64_t> whole_number(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(std::string(key));
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) return std::int64_t(std::min<std::uint64_t>(found->get<std::uint64_t>(), INT64_MAX));
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::int64_t>();
    return std::nullopt;
}

Json member_or_null(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(std::string(key));
    return found != object.end() ? *found : Json();
}

Json score_card(std::optional<std::int64_t> value, const Json& source) {
    Json card = Json::object();
    append(card, "score", value ? Json(*value) : Json());
    append(card, "label", value ? Json(score_label(*value)) : Json());
    for (const char* key : {"trend", "last30", "previous30", "history"}) append(card, key, member_or_null(source, key));
    return card;
}

}  // namespace

Json score_cards(const Json& process, const Json& trading_score, const Json& score_trends) {
    std::optional<std::int64_t> discipline;
    if (auto score = process_discipline_score(process)) discipline = round_to_int(*score);
    Json cards = Json::object();
    append(cards, "trading", score_card(whole_number(trading_score, "score"), member_or_null(score_trends, "trading")));
    append(cards, "discipline", score_card(discipline, member_or_null(score_trends, "discipline")));
    return cards;
}

}  // namespace quillmark::dashboard
