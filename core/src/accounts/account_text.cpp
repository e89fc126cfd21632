/*
 * Copies UTF-8 text one character at a time and writes a held-back space only before a later
 * visible character, so none ends the result.
 */
#include "accounts/account_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillmark::account_text {

std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool pending_space = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes, which are copied unchanged.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // Leading white space is dropped.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}

}  // namespace quillmark::account_text
