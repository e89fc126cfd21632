// MetaTrader 5 account history: recognised so detection can name it; the generic column mapping reads it.
#include "brokers/formats.h"
#include "brokers/statement.h"

namespace quillmark::formats {
namespace {

using namespace statement;

// Recognises a MetaTrader 5 history by its headers and reads no trades itself: score can win the
// detection, yet parse returns an empty statement whatever the table holds.
class MetaTrader5 final : public StatementParser {
public:
    std::string_view id() const override { return "mt5"; }
    std::string_view name() const override { return "MetaTrader 5"; }
    std::vector<std::string_view> notes() const override { return {}; }

    float score(const Headers& headers) const override {
        bool main = fraction(headers, {"Open Time", "Ticket", "Symbol", "Type", "Volume", "Open Price", "Close Time",
                                       "Close Price"}) == 1.0f;
        // All eight main headers are required, and three of these four are enough: 3/4 = 0.75
        // still scores 0.9, while 2/4 = 0.5 scores 0.
        return main && fraction(headers, {"S / L", "T / P", "Swap", "Gross P&L"}) >= 0.75f ? 0.9f : 0.0f;
    }

    ParsedStatement parse(const StatementTable&) const override { return ParsedStatement{}; }
};

}  // namespace

const StatementParser& metatrader5() {
    static const MetaTrader5 format;
    return format;
}

}  // namespace quillmark::formats
