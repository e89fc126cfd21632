#pragma once
// Insight cards: plain-language findings drawn from the dashboard statistics, and the weighted pick
// of one of them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/json.h"

namespace quillmark {

// The cards {id, type, title, body, strength} of a statistics object, highest strength first.
Json compute_insights(const Json& statistics);
// Appends one card; a strength that is not finite is stored as null.
void add_insight_card(Json& cards, std::string_view id, std::string_view type, std::string title, std::string body,
                      double strength);
// 100 × wins ÷ (wins + losses) of trade rows by their `outcome`, a whole number; 0 without either.
double insight_win_rate(const std::vector<const Json*>& rows);
// "55%" in the green span at 50 or more, else in the red span.
std::string insight_percent_html(double value);
// "+$1,234.50" in the green span at 0 or more, "-$80.00" in the red span below.
std::string insight_money_html(double value);
// & < > " ' as HTML entities.
std::string escape_html(std::string_view text);

// One card picked at random with its strength as weight, avoiding the id `exclude` unless it is the
// only one; null for an empty list or a value that is not a list. `fraction` (0 < r < 1) is drawn
// from a random UUID v4 when not given.
Json choose_insight(const Json& cards, const std::optional<std::string>& exclude,
                    std::optional<double> fraction = std::nullopt);
// The first eight bytes of a UUID text as an unsigned little-endian integer ÷ 2^64; none when the
// text is not a UUID.
std::optional<double> fraction_of_uuid(std::string_view uuid);

}  // namespace quillmark
