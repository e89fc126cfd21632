// The release key; only a release build sets it.
#include "updates/settings.h"

#ifndef QUILLMARK_BUILT_IN_UPDATE_KEY
#define QUILLMARK_BUILT_IN_UPDATE_KEY ""
#endif

namespace quillmark::desktop::updates {

std::string_view built_in_update_key() { return QUILLMARK_BUILT_IN_UPDATE_KEY; }

}  // namespace quillmark::desktop::updates
