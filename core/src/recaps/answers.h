#pragma once
// Inside the core: the check every recap answer passes, shared with the day notes that live in a
// daily recap.
#include <string_view>

#include "quillmark/error.h"

namespace quillmark {

// At most 5000 characters ("Recap fields are limited to 5000 characters") and no control character
// but tab and line breaks ("Recap fields cannot hold control characters").
Status check_recap_answer(std::string_view text);

}  // namespace quillmark
