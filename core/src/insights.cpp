/*
 * Turns the statistics object into short coaching cards with HTML text, and picks one card at
 * random by weight. compute_insights first collects the trades that have a numeric P&L, then runs
 * a series of separate checks that add cards once enough data supports them, and finally sorts the
 * cards by strength. The same strength later serves as the card's weight in choose_insight. Rows
 * and groups hold pointers into the statistics object, so it must stay unchanged while they are in
 * use. Missing or mistyped members read as zero, empty text or null, so incomplete statistics lead
 * to fewer cards instead of an error. Names taken from the data pass through escape_html before
 * they enter a card, because its text is markup.
 */
#include "quillmark/insights.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "quillmark/duplicate_keys.h"
#include "quillmark/metrics.h"
#include "quillmark/numbers.h"
#include "quillmark/text.h"

namespace quillmark {

namespace {

// The colours are CSS variables, which the page that shows the card has to define.
constexpr std::string_view GREEN = R"(<span style="color:var(--green);font-weight:700">)";
constexpr std::string_view RED = R"(<span style="color:var(--red);font-weight:700">)";
constexpr std::string_view SPAN_END = "</span>";

using Rows = std::vector<const Json*>;

// The text goes in unescaped, so callers pass only numbers they formatted themselves.
std::string green(std::string_view text) { return fmt::format("{}{}{}", GREEN, text, SPAN_END); }
std::string red(std::string_view text) { return fmt::format("{}{}{}", RED, text, SPAN_END); }

// A number member as a double; 0 when absent, null or of another type.
double number_at(const Json& object, std::string_view key) {
    if (!object.is_object()) return 0.0;
    auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

// The pointer leads into the object and is valid only while that object is unchanged. A member
// that holds JSON null still gives a non-null pointer, which is why callers test the type as well.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string text_at(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

double pnl_of(const Rows& rows) {
    MoneySum sum;
    for (const Json* row : rows) sum += number_at(*row, "pnl");
    return sum.value();
}

std::string count_text(std::size_t n) { return plain_number(double(n)); }

// The match is exact, including case. Both the tilt card and the card on trading after losing days
// rest on this test, so a state added here changes both, and the tilt label is built for two
// states at most.
bool is_tilt_state(const std::string& state) { return state == "Revenge" || state == "FOMO"; }

// Named groups of rows in ascending byte order of their names.
struct Group {
    std::string name;
    Rows rows;
    double pnl = 0.0;
};

// Groups with at least `minimum` rows, in ascending order of P&L (stable on name order).
std::vector<Group> qualifying_groups(std::map<std::string, Rows> groups, std::size_t minimum) {
    // The result runs from the worst P&L to the best, so callers read the front as the worst group
    // and the back as the best. They ask for at least two groups first, which keeps the two from
    // being the same one.
    std::vector<Group> kept;
    for (auto& [name, rows] : groups)
        if (rows.size() >= minimum) kept.push_back({name, rows, pnl_of(rows)});
    // strong_order ranks every double, NaN included, so the sort has the consistent ordering it
    // needs; a plain less-than would not give that with NaN.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Group& a, const Group& b) { return std::strong_order(a.pnl, b.pnl) < 0; });
    return kept;
}

// A null strength counts as 0, so such a card sorts behind those with a positive strength and adds
// no weight to the random choice.
double strength_of(const Json& card) {
    const Json* strength = member(card, "strength");
    return strength && strength->is_number() ? strength->get<double>() : 0.0;
}

}  // namespace

// Apply this once per text: a second pass would turn "&lt;" into "&amp;lt;", and the reader would
// see the entity instead of the character. Both kinds of quotes are replaced, so the result also
// fits inside an attribute value.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Only wins and losses count; trades with another outcome or none leave the rate unchanged. Two
// wins, one loss and three other trades give 67, not 33. The result is a whole percentage.
double insight_win_rate(const Rows& rows) {
    double wins = 0, losses = 0;
    for (const Json* row : rows) {
        std::string outcome = text_at(*row, "outcome");
        wins += outcome == "win";
        losses += outcome == "loss";
    }
    // Without a decided trade the division would be 0 by 0, so the rate is reported as 0.
    if (wins + losses == 0) return 0.0;
    return double(round_to_int(100.0 * wins / (wins + losses)));
}

// The value is a percentage from 0 to 100, not a fraction, and exactly 50 is still green.
std::string insight_percent_html(double value) {
    std::string text = plain_number(value) + "%";
    return value >= 50 ? green(text) : red(text);
}

// The sign is written before the dollar sign and the amount is formatted from the absolute value,
// so a loss reads "-$" and then the amount. Zero gets a plus and green.
std::string insight_money_html(double value) {
    // NaN fails every comparison, so it needs its own test to be shown on the gain side.
    bool gain = value >= 0 || std::isnan(value);
    std::string text = fmt::format("{}${}", gain ? "+" : "-", format_amount(std::fabs(value)));
    return gain ? green(text) : red(text);
}

// Title and body are stored as given, so the caller must already have escaped any name from the
// data in them. The strength sets the card's rank and its chance of being chosen.
void add_insight_card(Json& cards, std::string_view id, std::string_view type, std::string title, std::string body,
                      double strength) {
    Json card = Json::object();
    card["id"] = id;
    card["type"] = type;
    card["title"] = std::move(title);
    card["body"] = std::move(body);
    card["strength"] = finite_or_null(strength);
    cards.push_back(std::move(card));
}

// The checks do not depend on each other's cards, and several can add one in the same run. Each
// strength has its own formula, so changing a factor shifts how that card ranks against the others
// and how often it is picked.
Json compute_insights(const Json& statistics) {
    Json cards = Json::array();
    const Json* daily = member(statistics, "dailyTrades");
    Rows trades;
    if (daily && daily->is_object())
        for (const auto& [day, rows] : daily->items())
            if (rows.is_array())
                for (const Json& row : rows)
                    if (const Json* pnl = member(row, "pnl"); pnl && pnl->is_number()) trades.push_back(&row);
    // Without a single usable trade there are no cards at all, not even those drawn from the
    // journal or the calendar.
    if (trades.empty()) return cards;

    // Tilt.
    Rows tilt;
    // Distinct states in the order they are first met; is_tilt_state lets through only two values,
    // so the list never grows past two and the label below covers every case.
    std::vector<std::string> states;
    for (const Json* row : trades) {
        std::string state = text_at(*row, "emotionalState");
        if (!is_tilt_state(state)) continue;
        tilt.push_back(row);
        if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
    }
    // Two tilt trades are enough for the card, and they guarantee that states has a first entry.
    // The strength is 20 for each trade plus the size of the P&L: three trades with a total of
    // -150 give 60 + 150 = 210.
    if (tilt.size() >= 2) {
        std::string label = states.size() == 2 ? states[0] + " & " + states[1] : states[0];
        double pnl = pnl_of(tilt);
        add_insight_card(cards, "tilt", "warning", fmt::format("{} Is Costing You", label),
                         fmt::format("You've taken {} trades while in a {} state, winning only {} of them. The total damage "
                                     "is {}. These trades are almost always avoidable — consider stepping away after a "
                                     "loss before re-entering.",
                                     count_text(tilt.size()), label, insight_percent_html(insight_win_rate(tilt)),
                                     insight_money_html(pnl)),
                         20.0 * double(tilt.size()) + std::fabs(pnl));
    }

    // Emotions.
    const Json* journal = member(statistics, "journalData");
    const Json* emotions = journal ? member(*journal, "emotionStats") : nullptr;
    // An emotion needs a count of at least 2 and a numeric win rate. A missing pnlRaw does not
    // exclude it; it is read as 0 when sorting.
    std::vector<const Json*> eligible;
    if (emotions && emotions->is_array())
        for (const Json& entry : *emotions) {
            const Json* count = member(entry, "count");
            const Json* rate = member(entry, "winRate");
            if (count && count->is_number() && count->get<double>() >= 2 && rate && rate->is_number())
                eligible.push_back(&entry);
        }
    // With two entries or more, the front and the back of the sorted list are different entries,
    // which the comparison in the card's text relies on.
    if (eligible.size() >= 2) {
        std::stable_sort(eligible.begin(), eligible.end(), [](const Json* a, const Json* b) {
            return std::strong_order(number_at(*a, "pnlRaw"), number_at(*b, "pnlRaw")) < 0;
        });
        const Json& worst = *eligible.front();
        const Json& best = *eligible.back();
        std::string worst_name = escape_html(text_at(worst, "emotion")), best_name = escape_html(text_at(best, "emotion"));
        double worst_pnl = number_at(worst, "pnlRaw"), best_pnl = number_at(best, "pnlRaw");
        double worst_count = number_at(worst, "count"), best_count = number_at(best, "count");
        // The strength is the loss times the number of trades: -200 over 4 trades gives 800.
        if (worst_pnl < 0)
            add_insight_card(cards, "worst_emotion", "warning", fmt::format("Trading {} Hurts Your Results", worst_name),
                             fmt::format("Your {} trades have only a {} win rate across {} trades, costing you {} total. "
                                         "Compare that to when you're {} — {} win rate and {} earned. The gap is clear.",
                                         worst_name, insight_percent_html(number_at(worst, "winRate")),
                                         plain_number(worst_count), insight_money_html(worst_pnl), best_name,
                                         insight_percent_html(number_at(best, "winRate")), insight_money_html(best_pnl)),
                             std::fabs(worst_pnl) * worst_count);
        // The name test avoids praising an emotion that the card above warns about when two
        // entries carry the same name. The factor of one half ranks a gain below an equal loss:
        // 200 over 4 trades gives 400 here.
        if (best_pnl > 0 && best_name != worst_name)
            add_insight_card(cards, "best_emotion", "positive", fmt::format("{} Is Your Edge", best_name),
                             fmt::format("When you're {} you win {} of your trades across {} trades, generating {} in "
                                         "total profit. This is your optimal trading state — try to identify what "
                                         "conditions put you in this mindset and replicate them.",
                                         best_name, insight_percent_html(number_at(best, "winRate")),
                                         plain_number(best_count), insight_money_html(best_pnl)),
                             0.5 * best_pnl * best_count);
    }

    // Entry quality.
    Rows rated, high, low;
    // A rating of 0 or less, or none, means unrated. Ratings between the two limits, such as 3,
    // count toward the five rated trades needed but belong to neither group.
    for (const Json* row : trades) {
        double quality = number_at(*row, "entryQuality");
        if (quality <= 0) continue;
        rated.push_back(row);
        if (quality >= 4) high.push_back(row);
        if (quality <= 2) low.push_back(row);
    }
    if (rated.size() >= 5) {
        // The gap is in percentage points between two rounded rates, and it must exceed 15. Rates
        // of 70 and 40 over ten rated trades give a gap of 30 and a strength of 300.
        double high_rate = insight_win_rate(high), low_rate = insight_win_rate(low), gap = high_rate - low_rate;
        if (high.size() >= 2 && low.size() >= 2 && gap > 15)
            add_insight_card(cards, "entry_quality", "positive", "Better Entries = Better Results",
                             fmt::format("Your high quality entries (4-5★) win {} of the time and have generated {}. Your "
                                         "low quality entries (1-2★) only win {} and have lost {}. Being more selective "
                                         "adds {} to your win rate — patience pays.",
                                         insight_percent_html(high_rate), insight_money_html(pnl_of(high)),
                                         insight_percent_html(low_rate), insight_money_html(pnl_of(low)),
                                         green(plain_number(gap) + "%")),
                             double(rated.size()) * gap);
    }

    // Risk plan.
    Rows followed, broken;
    // Only a real true or false puts a trade in a group; a trade with no answer counts neither as
    // followed nor as broken.
    for (const Json* row : trades)
        if (const Json* risk = member(*row, "riskFollowed"); risk && risk->is_boolean())
            (risk->get<bool>() ? followed : broken).push_back(row);
    // Equal win rates give no card. Two wins in three followed trades against none in two broken
    // ones make 67 and 0, so the strength is 67 * 5 = 335. The opposite result has a fixed
    // strength of 30, whatever the gap.
    if (followed.size() >= 3 && broken.size() >= 2) {
        double f = insight_win_rate(followed), b = insight_win_rate(broken);
        if (f > b)
            add_insight_card(cards, "risk_followed", "positive", "Your Plan Works — Stick To It",
                             fmt::format("When you follow your risk plan you win {} of trades, totalling {}. When you "
                                         "break your plan that drops to {} and {}. Trusting your process is worth {} to "
                                         "your win rate.",
                                         insight_percent_html(f), insight_money_html(pnl_of(followed)),
                                         insight_percent_html(b), insight_money_html(pnl_of(broken)),
                                         green("+" + plain_number(f - b) + "%")),
                             (f - b) * double(followed.size() + broken.size()));
        else if (b > f)
            add_insight_card(cards, "risk_followed", "warning", "Your Risk Plan May Need Updating",
                             fmt::format("Interestingly your win rate when breaking your plan ({}) is higher than when "
                                         "following it ({}). This suggests your written plan may not reflect how you "
                                         "actually trade best — worth reviewing.",
                                         insight_percent_html(b), insight_percent_html(f)),
                             30.0);
    }

    // Setups.
    std::map<std::string, Rows> setups;
    // Trimming joins names that differ only in outer spaces, while names that differ in case stay
    // separate. Blank names and "(untagged)" are not setups, so they cannot become the best or the
    // worst one.
    for (const Json* row : trades) {
        const Json* setup = member(*row, "setup");
        if (!setup || !setup->is_string()) continue;
        std::string name = trim_unicode(setup->get<std::string>());
        if (!name.empty() && name != "(untagged)") setups[name].push_back(row);
    }
    auto setup_groups = qualifying_groups(std::move(setups), 2);
    // One setup alone has nothing to be compared with. With two or more, both cards can appear in
    // the same run, each with its plain dollar result as strength.
    if (setup_groups.size() >= 2) {
        const Group& worst = setup_groups.front();
        const Group& best = setup_groups.back();
        // A best setup that lost money is no strength to build on: no card for it.
        if (best.pnl > 0)
            add_insight_card(cards, "best_setup", "positive", fmt::format("{} Is Your Strongest Setup", escape_html(best.name)),
                             fmt::format("Your {} setup is your most profitable — {} win rate across {} trades generating "
                                         "{}. This is where your edge lives. Consider increasing size on this setup when "
                                         "conditions align.",
                                         escape_html(best.name), insight_percent_html(insight_win_rate(best.rows)),
                                         count_text(best.rows.size()), insight_money_html(best.pnl)),
                             best.pnl);
        // A worst setup that still made money or broke even gets no warning.
        if (worst.pnl < 0)
            add_insight_card(cards, "worst_setup", "warning", fmt::format("{} Is Losing You Money", escape_html(worst.name)),
                             fmt::format("Your {} setup has only a {} win rate and has lost {} across {} trades. Consider "
                                         "pausing this setup and reviewing what's going wrong before trading it again.",
                                         escape_html(worst.name), insight_percent_html(insight_win_rate(worst.rows)),
                                         insight_money_html(worst.pnl), count_text(worst.rows.size())),
                             std::fabs(worst.pnl));
    }

    // Recent results.
    std::vector<std::pair<std::string, double>> days;
    // A day whose value is not a number stays in the list as 0, so it still counts toward the
    // averages and the minimum number of days.
    if (const Json* calendar = member(statistics, "calendarTrades"); calendar && calendar->is_object())
        for (const auto& [day, value] : calendar->items()) days.emplace_back(day, value.is_number() ? value.get<double>() : 0.0);
    // Days are compared as text, which is chronological only for keys such as "2024-03-09" with
    // year first and padded numbers. The check on losing days further down relies on this order
    // too.
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Eight days leave at least one before the last seven, so the divisor of the earlier average
    // is never 0.
    if (days.size() >= 8) {
        MoneySum recent_sum, earlier_sum;
        // The test adds 7 to the index because subtracting 7 from an unsigned size could wrap
        // around. With ten days, indexes 3 to 9 are recent and 0 to 2 are earlier.
        for (std::size_t i = 0; i < days.size(); ++i) (i + 7 >= days.size() ? recent_sum : earlier_sum) += days[i].second;
        const double recent = recent_sum.value() / 7.0;
        const double earlier = earlier_sum.value() / double(days.size() - 7);
        // Both cards compare with a profitable earlier period; a losing one gives neither.
        if (earlier > 0 && recent > 1.2 * earlier) {
            // An earlier average of 100 and a recent one of 130 show 30% and give a strength of
            // 650. Averages from 80% to 120% of the earlier one give no card.
            double percent = double(round_to_int((recent / earlier - 1.0) * 100.0));
            add_insight_card(cards, "improving", "positive", "You're Trading Better Recently",
                             fmt::format("Your last 7 trading days averaged {}/day — {} better than your earlier average "
                                         "of {}/day. Whatever you're doing differently right now, keep doing it.",
                                         insight_money_html(recent), green("+" + plain_number(percent) + "%"),
                                         insight_money_html(earlier)),
                             5.0 * recent);
        } else if (earlier > 0 && recent < 0.8 * earlier) {
            // From 100 down to 70 shows a 30% drop with a strength of 3 * 30 = 90. A recent loss
            // gives more than 100%: from 100 to -50 is a 150% drop.
            double percent = double(round_to_int((1.0 - recent / earlier) * 100.0));
            add_insight_card(cards, "declining", "warning", "Recent Performance Is Slipping",
                             fmt::format("Your last 7 trading days averaged {}/day vs {}/day before — a {}. Something may "
                                         "have shifted in your approach, market conditions, or mindset. Review your "
                                         "recent journal entries.",
                                         insight_money_html(recent), insight_money_html(earlier),
                                         red(plain_number(percent) + "% drop")),
                             3.0 * std::fabs(recent - earlier));
        }
    }

    // Worst symbol.
    std::map<std::string, Rows> symbols;
    // Trades without a symbol share the group "--", which is then compared like any other symbol.
    for (const Json* row : trades) {
        std::string symbol = text_at(*row, "symbol");
        symbols[symbol.empty() ? "--" : symbol].push_back(row);
    }
    auto symbol_groups = qualifying_groups(std::move(symbols), 3);
    // Symbols need three trades each, one more than setups, and the weakest must have lost money
    // while at least one other qualifies for the comparison.
    if (symbol_groups.size() >= 2 && symbol_groups.front().pnl < 0) {
        const Group& worst = symbol_groups.front();
        const Group& best = symbol_groups.back();
        std::string worst_name = escape_html(worst.name);
        add_insight_card(cards, "worst_symbol", "warning", fmt::format("{} Is Your Problem Market", worst_name),
                         fmt::format("You've lost {} trading {} with only a {} win rate across {} trades. Meanwhile {} is "
                                     "your best market at {}. Consider avoiding or sizing down on {}.",
                                     insight_money_html(worst.pnl), worst_name,
                                     green(plain_number(insight_win_rate(worst.rows)) + "%"), count_text(worst.rows.size()),
                                     escape_html(best.name), insight_money_html(best.pnl), worst_name),
                         std::fabs(worst.pnl));
    }

    // Revenge after losing days.
    const Json* outcomes = member(statistics, "dayOutcomes");
    std::size_t occasions = 0;
    // Neighbours in days are successive entries of the calendar, not successive dates, so a losing
    // Friday is paired with Monday when nothing lies between them. Writing i + 1 on the left keeps
    // an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < days.size(); ++i) {
        if (!outcomes || text_at(*outcomes, days[i].first) != "loss") continue;
        // This reads the day's rows directly instead of the collected trades, so an emotional
        // trade without a numeric P&L counts here as well. A day counts once, however many such
        // trades it has.
        const Json* next = daily ? member(*daily, days[i + 1].first) : nullptr;
        if (next && next->is_array() &&
            std::any_of(next->begin(), next->end(), [](const Json& row) { return is_tilt_state(text_at(row, "emotionalState")); }))
            ++occasions;
    }
    // Each occasion adds 40 to the strength, so three of them give 120.
    if (occasions >= 2)
        add_insight_card(cards, "revenge_pattern", "warning", "You Revenge Trade After Losing Days",
                         fmt::format("On {} separate occasions you took emotional trades the day after a loss. This is one "
                                     "of the most destructive patterns in trading — losses compound when you trade to "
                                     "recover rather than to execute. Consider a rule: no trading the morning after a "
                                     "losing day.",
                                     count_text(occasions)),
                         40.0 * double(occasions));

    // Psychology score.
    std::vector<double> scores;
    // Days with no score, or with a score of 0 or less, are left out, so they do not pull an
    // average down.
    if (const Json* map = journal ? member(*journal, "dailyJournalMap") : nullptr; map && map->is_object()) {
        std::vector<std::pair<std::string, double>> scored;
        for (const auto& [day, entry] : map->items())
            if (const Json* score = member(entry, "overallScore"); score && score->is_number() && score->get<double>() > 0)
                scored.emplace_back(day, score->get<double>());
        // The halves below stand for older and newer only because the scores are put in day order
        // here.
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [day, score] : scored) scores.push_back(score);
    }
    if (scores.size() >= 6) {
        // With an odd number the extra score goes to the newer half: seven scores are split into
        // three and four. The minimum of six gives each half at least three.
        std::size_t half = scores.size() / 2;
        double older = 0.0, newer = 0.0;
        for (std::size_t i = 0; i < scores.size(); ++i) (i < half ? older : newer) += scores[i];
        older /= double(half);
        newer /= double(scores.size() - half);
        // The change is rounded before it is tested, so a card needs at least 9 whole points. The
        // two averages are rounded separately and can differ from it by one: 60.4 and 69.6 give a
        // change of 9 but read "60" and "70".
        double d = double(round_to_int(newer - older));
        std::string from = plain_number(double(round_to_int(older))), to = plain_number(double(round_to_int(newer)));
        if (d > 8)
            add_insight_card(cards, "score_improving", "positive", "Your Trading Psychology Is Improving",
                             fmt::format("Your overall psychology score has risen {} since you started tracking — from {}% "
                                         "to {}%. Journaling is working. Traders who track their psychology consistently "
                                         "outperform those who don't.",
                                         green("+" + plain_number(d) + " points"), from, to),
                             10.0 * d);
        else if (d < -8)
            add_insight_card(cards, "score_declining", "warning", "Psychology Score Is Declining",
                             fmt::format("Your overall score has dropped {} recently — from {}% to {}%. This often signals "
                                         "increased stress, overtrading, or external pressure. Review your recent journal "
                                         "entries to spot what changed.",
                                         red(plain_number(d) + " points"), from, to),
                             10.0 * std::fabs(d));
    }

    // Sorting the array in place puts the strongest card first, and cards of equal strength keep
    // the order in which the checks added them. The first card is also what choose_insight falls
    // back on when it has no random fraction.
    auto& list = cards.get_ref<Json::array_t&>();
    std::stable_sort(list.begin(), list.end(),
                     [](const Json& a, const Json& b) { return std::strong_order(strength_of(a), strength_of(b)) > 0; });
    return cards;
}

// Reads the first eight bytes as one integer and divides by 2 to the 64th, which gives a number
// from 0 to 1. The eighth byte weighs most: "00000000-0000-0080" gives 0.5. In a version 4 UUID
// the fixed version digit falls in the seventh byte, so the top byte stays random.
std::optional<double> fraction_of_uuid(std::string_view uuid) {
    std::uint64_t value = 0;
    int bytes = 0;
    for (std::size_t i = 0; i + 1 < uuid.size() && bytes < 8;) {
        if (uuid[i] == '-') {
            ++i;
            continue;
        }
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        int high = hex(uuid[i]), low = hex(uuid[i + 1]);
        // One character that is not a hex digit rejects the whole text, including a hyphen in the
        // middle of a pair.
        if (high < 0 || low < 0) return std::nullopt;
        value |= std::uint64_t(high * 16 + low) << (8 * bytes);  // little-endian
        ++bytes;
        i += 2;
    }
    if (bytes < 8) return std::nullopt;
    // The conversion to double can round the largest values up, so exactly 1 is possible;
    // choose_insight copes with that.
    return double(value) / 18446744073709551616.0;
}

// Picks a card with a chance in proportion to its strength and returns null only when there are no
// cards. A caller that passes the fraction gets a repeatable choice. With strengths 300 and 100, a
// fraction of 0.5 makes the target 200 and takes the first card; 0.9 makes it 360, which leaves 60
// after the first and takes the second.
Json choose_insight(const Json& cards, const std::optional<std::string>& exclude, std::optional<double> fraction) {
    if (!cards.is_array() || cards.empty()) return nullptr;
    std::vector<const Json*> candidates;
    for (const Json& card : cards) {
        const Json* id = member(card, "id");
        // A card without a text id cannot match the excluded one, so it stays a candidate.
        if (!exclude || !id || !id->is_string() || id->get<std::string>() != *exclude) candidates.push_back(&card);
    }
    // When the excluded card is the only one, it is allowed again, so the caller gets a repeated
    // card instead of none.
    if (candidates.empty())
        for (const Json& card : cards) candidates.push_back(&card);
    double total = 0.0;
    for (const Json* card : candidates) total += strength_of(*card);
    // Without a usable random fraction the first candidate is taken.
    std::optional<double> r = fraction ? fraction : fraction_of_uuid(new_uuid());
    if (!r) return *candidates.front();
    double target = *r * total;
    for (const Json* card : candidates) {
        target -= strength_of(*card);
        // Testing for zero as well makes a fraction of 0, or a total of 0, take the first
        // candidate.
        if (target <= 0) return *card;
    }
    // Rounding in the subtractions can leave a tiny positive rest after the last card, which then
    // belongs to that card.
    return *candidates.back();
}

}  // namespace quillmark
