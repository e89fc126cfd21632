// The fuzzer's input is split into a worksheet, its shared strings and its styles inside an
// otherwise well-formed xlsx package.
#include "quillmark/sources.h"
#include "zip_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces{""};
    for (char c : input) {
        // Byte 1 is not allowed in XML 1.0 text, so using it as the separator takes nothing from
        // well-formed parts. Once the third piece has begun it is kept as data.
        if (c == '\x01' && pieces.size() < 3) pieces.emplace_back();
        else pieces.back() += c;
    }
    // Missing pieces become empty: a, byte 1, b gives worksheet a, shared strings b and empty
    // styles.
    pieces.resize(3);
    // Sheets S and T lead to the same worksheet part, once by a relative target and once by an
    // absolute one with a .. step.
    const auto book = zip_in_memory({
        {"_rels/.rels", R"(<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<workbook><workbookPr date1904="0"/><sheets><sheet name="S" r:id="a"/><sheet name="T" r:id="b"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="b" Type="x/worksheet" Target="/xl/worksheets/../worksheets/sheet1.xml"/><Relationship Id="c" Type="x/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="d" Type="x/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", pieces[0]},
        {"xl/sharedStrings.xml", pieces[1]},
        {"xl/styles.xml", pieces[2]},
    });
    (void)quillmark::read_workbook(book, std::nullopt);
    return 0;
}
