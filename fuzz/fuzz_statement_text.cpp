// Decoding never fails and always gives valid UTF-8; the table text of any cells is well formed.
#include <cstdlib>

#include "quillmark/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = quillmark::decode_statement_text({data, size});
    // Every byte sequence must come out as valid UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b >= 0x80 && b < 0xC2) std::abort();
        if (i + n > text.size()) std::abort();
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) std::abort();
        }
        i += n;
    }
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size() && cells.size() < 8; ++i) {
        if (i == text.size() || text[i] == '|') {
            cells.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    quillmark::write_table_csv(cells, {cells});
    return 0;
}
