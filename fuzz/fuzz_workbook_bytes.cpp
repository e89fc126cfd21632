// Whole files named as workbooks: zip containers, compound files and junk.
#include "quillmark/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quillmark::read_import_file("book.xlsx", {data, size}, std::nullopt);
    return 0;
}
