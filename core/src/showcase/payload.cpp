#include "quillmark/showcase.h"

namespace quillmark {

// The payload is not assembled yet: an empty object.
Json build_showcase(const ShowcaseInputs&, const std::vector<UnlockedAchievement>&) { return Json::object(); }

}  // namespace quillmark
