// The fuzzer's input is the content.xml of an OpenDocument spreadsheet.
#include "quillmark/sources.h"
#include "zip_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto book = zip_in_memory({
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml", std::string(reinterpret_cast<const char*>(data), size)},
    });
    (void)quillmark::read_workbook(book, std::nullopt);
    return 0;
}
