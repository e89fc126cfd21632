#pragma once
// Replies travel as ASCII: a browser holds text that is all ASCII as one byte a character and decodes
// it on a fast path, while a single other character anywhere makes it decode and hold the whole reply
// as two bytes a character.
#include <string>

namespace quillmark::desktop {

// Rewrites every character beyond ASCII in JSON text as a \uXXXX escape (a surrogate pair above
// U+FFFF), in place. Such characters stand only inside strings, so the value read back is the same.
// A byte that starts no valid UTF-8 sequence becomes \ufffd, as a decoder would read it.
void escape_non_ascii(std::string& json);

}  // namespace quillmark::desktop
