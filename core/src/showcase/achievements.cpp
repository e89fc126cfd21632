#include "quillmark/showcase.h"

namespace quillmark {

// The rules that decide what is earned are not written yet: nothing is earned.
std::vector<EarnedAchievement> build_achievements(const ShowcaseInputs&) { return {}; }

}  // namespace quillmark
