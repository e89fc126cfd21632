// The fuzzer's input is split into the workbook, a worksheet, the shared strings and the styles
// records of an xlsb package.
#include "quillmark/sources.h"
#include "zip_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces{""};
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The four-byte mark starts the next piece until there are four; later marks stay in the
        // last piece as data. With the loop's own ++i, the 3 added below skips the whole mark.
        // Near the end compare sees fewer than four bytes and finds no match.
        if (input.compare(i, 4, "\xFE\xED\xFA\xCE") == 0 && pieces.size() < 4) {
            pieces.emplace_back();
            i += 3;
        } else {
            pieces.back() += input[i];
        }
    }
    // Missing pieces become empty parts: input without a mark fills only the workbook.
    pieces.resize(4);
    const auto book = zip_in_memory({
        {"xl/workbook.bin", pieces[0]},
        {"xl/_rels/workbook.bin.rels", R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="worksheets/sheet1.bin"/><Relationship Id="c" Type="x/sharedStrings" Target="sharedStrings.bin"/><Relationship Id="d" Type="x/styles" Target="styles.bin"/></Relationships>)"},
        {"xl/worksheets/sheet1.bin", pieces[1]},
        {"xl/sharedStrings.bin", pieces[2]},
        {"xl/styles.bin", pieces[3]},
    });
    (void)quillmark::read_workbook(book, std::nullopt);
    return 0;
}
