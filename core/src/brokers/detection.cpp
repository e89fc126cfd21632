/*
 * Picks the parser for a statement by letting each registered format score the table's headers.
 * The best score above zero wins, and a close runner-up marks the match as ambiguous. The same
 * list serves the lookup by id or name, so a format missing from it can be neither detected nor
 * found.
 */
#include <algorithm>
#include <array>

#include "quillmark/text.h"
#include "brokers/formats.h"

namespace quillmark {

std::span<const StatementParser* const> statement_formats() {
    static const std::array<const StatementParser*, 10> formats{
        &formats::tradovate(),   &formats::tradovate_orders(), &formats::metatrader5(),
        &formats::ninjatrader(), &formats::topstepx(),         &formats::rithmic(),
        &formats::tradingview(), &formats::interactive_brokers(), &formats::ctrader(),
        &formats::matchtrader(),
    };
    return formats;
}

FormatMatch detect_statement_format(const StatementTable& table) {
    struct Scored {
        const StatementParser* parser;
        float score;
    };
    std::vector<Scored> scored;
    for (const StatementParser* parser : statement_formats()) scored.push_back({parser, parser->score(table.headers)});
    // A stable sort keeps equal scores in list order, so the format listed earlier wins a tie.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored[0].score > 0.0f) {
        float second = scored[1].score;
        // Scores of 0.95 and 0.90 are ambiguous, 0.95 and 0.80 are not. The leading parser is
        // returned either way.
        bool ambiguous = second >= 0.5f && scored[0].score - second < 0.1f;
        return {scored[0].parser, scored[0].score, ambiguous};
    }
    return {nullptr, scored[0].score, false};
}

const StatementParser* find_statement_format(std::string_view id_or_name) {
    for (const StatementParser* parser : statement_formats())
        if (eq_ignore_ascii_case(id_or_name, parser->id()) || eq_ignore_ascii_case(id_or_name, parser->name())) return parser;
    return nullptr;
}

}  // namespace quillmark
