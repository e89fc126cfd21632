#include "quillmark/json.h"

#include <cmath>

namespace quillmark {

namespace {
// Refuses any number that does not fit a finite double while the text is read.
bool refuse_non_finite(int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_number_float() &&
        !std::isfinite(parsed.get<double>())) {
        throw Json::other_error::create(501, "number is out of range", nullptr);
    }
    return true;
}
}  // namespace

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end(), refuse_non_finite);
    } catch (const Json::exception& e) {
        return fail(CoreError::json(e.what()));
    }
}

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace quillmark
