// Compound files read as xls workbooks (through libfreexl).
#include <cstring>

#include "quillmark/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t MAGIC[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Each input gets these eight bytes in front, so the fuzzer need not find them itself; two
    // input bytes make a file of ten.
    std::vector<std::uint8_t> file(MAGIC, MAGIC + sizeof MAGIC);
    file.insert(file.end(), data, data + size);
    (void)quillmark::read_workbook(file, std::nullopt);
    return 0;
}
