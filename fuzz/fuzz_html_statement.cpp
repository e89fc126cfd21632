// Any page either gives a table or the no-table refusal; it never crashes.
#include "quillmark/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quillmark::read_import_file("report.html", {data, size}, std::nullopt);
    return 0;
}
