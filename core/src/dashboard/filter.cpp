// The view filter: reading it, resolving its date range, the comparison range, and the texts that
// name a range.
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "quillmark/dashboard.h"
#include "quillmark/json.h"
#include "quillmark/text.h"

namespace quillmark {
namespace {

using namespace std::chrono;

// Several names may lead to one range, as "3m" and "threeMonths" do.
struct RangeName {
    std::string_view name;
    DashboardRange range;
};
// The accepted names in the order the refusal lists them.
constexpr std::array<RangeName, 7> RANGE_NAMES{{
    {"all", DashboardRange::All},
    {"day", DashboardRange::Day},
    {"week", DashboardRange::Week},
    {"month", DashboardRange::Month},
    {"3m", DashboardRange::ThreeMonths},
    {"threeMonths", DashboardRange::ThreeMonths},
    {"custom", DashboardRange::Custom},
}};

using Read = std::expected<void, std::string>;

std::string wrong_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

// Names are compared exactly, case included. The refusal spells out the accepted names by hand, so
// a change to `RANGE_NAMES` has to be repeated in its text.
std::expected<DashboardRange, std::string> range_from_name(const std::string& name) {
    for (const auto& entry : RANGE_NAMES)
        if (entry.name == name) return entry.range;
    return std::unexpected(fmt::format(
        "unknown variant `{}`, expected one of `all`, `day`, `week`, `month`, `3m`, `threeMonths`, `custom`",
        shortened_text(name)));
}

// Takes a range either as a plain name or as an object with that name as its only member and null
// as the value: "week" and {"week": null} mean the same.
std::expected<DashboardRange, std::string> read_range(const Json& value) {
    if (value.is_string()) return range_from_name(value.get_ref<const std::string&>());
    // The size check guarantees that `begin()` below points at a member.
    if (value.is_object() && value.size() == 1) {
        const auto& [name, inner] = *value.get_ref<const Json::object_t&>().begin();
        auto range = range_from_name(name);
        // The name is judged before its value, so an unknown name is reported even when the value
        // is wrong as well.
        if (!range) return range;
        if (!inner.is_null()) return std::unexpected(wrong_type(inner, "unit variant"));
        return range;
    }
    return std::unexpected(wrong_type(value, "enum DashboardRange"));
}

// Null is a successful read of "no text"; the outer expected carries an error just for other
// types.
std::expected<std::optional<std::string>, std::string> read_optional_text(const Json& value) {
    if (value.is_null()) return std::optional<std::string>{};
    if (value.is_string()) return std::optional<std::string>{value.get<std::string>()};
    return std::unexpected(wrong_type(value, "a string"));
}

// One item that is not a string refuses the whole list, and the error describes that item.
std::expected<std::vector<std::string>, std::string> read_texts(const Json& value) {
    if (!value.is_array()) return std::unexpected(wrong_type(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) return std::unexpected(wrong_type(item, "a string"));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// Null means no view. Otherwise the view comes as an object with named members or as an array
// holding strategy and then confluences; both forms use the same two readers, so their type rules
// agree.
std::expected<std::optional<ConfluenceView>, std::string> read_confluence_view(const Json& value) {
    if (value.is_null()) return std::optional<ConfluenceView>{};
    ConfluenceView view;
    auto strategy = [&](const Json& v) -> Read {
        if (!v.is_string()) return std::unexpected(wrong_type(v, "a string"));
        view.strategy = v.get<std::string>();
        return {};
    };
    auto confluences = [&](const Json& v) -> Read {
        auto texts = read_texts(v);
        if (!texts) return std::unexpected(texts.error());
        view.confluences = std::move(*texts);
        return {};
    };
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // Unknown members yield an empty, successful `Read` and are passed over.
            Read read = key == "strategy" ? strategy(member) : key == "confluences" ? confluences(member) : Read{};
            if (!read) return std::unexpected(read.error());
        }
    } else if (value.is_array()) {
        if (value.size() > 2) return std::unexpected("invalid length 3, expected fewer elements in array");
        // A shorter array is accepted: members not given keep the defaults of `ConfluenceView`.
        if (value.size() > 0)
            if (auto read = strategy(value[0]); !read) return std::unexpected(read.error());
        if (value.size() > 1)
            if (auto read = confluences(value[1]); !read) return std::unexpected(read.error());
    } else {
        return std::unexpected(wrong_type(value, "struct ConfluenceView"));
    }
    return std::optional<ConfluenceView>{std::move(view)};
}

// The five members in their positional order.
constexpr std::array<std::string_view, 5> FILTER_MEMBERS{"range", "start", "end", "strategies", "confluenceView"};

// `index` is a position in `FILTER_MEMBERS`, which lets the object and array forms share this
// reader. Reordering that array means reordering these cases; `default` stands for position 4, the
// confluence view.
Read read_filter_member(DashboardFilter& filter, std::size_t index, const Json& value) {
    switch (index) {
    case 0: {
        auto range = read_range(value);
        if (!range) return std::unexpected(range.error());
        filter.range = *range;
        return {};
    }
    case 1:
    case 2: {
        auto text = read_optional_text(value);
        if (!text) return std::unexpected(text.error());
        (index == 1 ? filter.start : filter.end) = std::move(*text);
        return {};
    }
    case 3: {
        auto texts = read_texts(value);
        if (!texts) return std::unexpected(texts.error());
        filter.strategies = std::move(*texts);
        return {};
    }
    default: {
        auto view = read_confluence_view(value);
        if (!view) return std::unexpected(view.error());
        filter.confluence_view = std::move(*view);
        return {};
    }
    }
}

const char* const MONTH_SHORT[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const MONTH_FULL[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const WEEKDAY_SHORT[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

int year_of(NaiveDate date) { return int(year_month_day(date).year()); }
// Counts from zero to index the month name tables: January is 0 and December 11.
unsigned month_index(NaiveDate date) { return unsigned(year_month_day(date).month()) - 1; }
unsigned day_of(NaiveDate date) { return unsigned(year_month_day(date).day()); }

// "%-d %b %Y" and "%-d %b".
std::string day_month_year(NaiveDate date) {
    return fmt::format("{} {} {}", day_of(date), MONTH_SHORT[month_index(date)], year_of(date));
}
std::string day_month(NaiveDate date) { return fmt::format("{} {}", day_of(date), MONTH_SHORT[month_index(date)]); }

// The day is set to 1 before months are subtracted, so the result is always a real date: 31 May
// less three months gives 1 February, not 31 February. The subtraction carries across years, so 15
// January 2024 with two months back gives 1 November 2023.
NaiveDate first_of_month(NaiveDate date, int months_back) {
    year_month_day ymd(date);
    return sys_days(year_month_day(ymd.year() / ymd.month() / 1) - months(months_back));
}
// The calendar's `last` takes care of month lengths and leap years: any day in February 2024 gives
// the 29th.
NaiveDate last_of_month(NaiveDate date) {
    year_month_day ymd(date);
    return sys_days(year_month_day_last(ymd.year() / ymd.month() / last));
}

// Missing and blank text are treated alike and ask for a date, while text that does not parse gets
// a different message. `name` goes into both messages and also picks the article, "an end" or "a
// start".
Result<NaiveDate> read_custom_range_date(const std::optional<std::string>& text, std::string_view name) {
    std::string trimmed = text ? trim_unicode(*text) : std::string();
    if (trimmed.empty()) return validation_error(fmt::format("Choose {} {} date for the custom range", name == "end" ? "an" : "a", name));
    auto date = parse_date(trimmed);
    if (!date) return validation_error(fmt::format("The custom {} date must be a valid date", name));
    return *date;
}

}  // namespace

// Reads the filter from an object by member name or from an array by position. Members left out
// keep the defaults of `DashboardFilter`, unknown names are ignored, and the first member that
// fails ends the reading with its error.
std::expected<DashboardFilter, std::string> read_dashboard_filter(const Json& value) {
    DashboardFilter filter;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < FILTER_MEMBERS.size(); ++i) {
                if (key != FILTER_MEMBERS[i]) continue;
                if (auto read = read_filter_member(filter, i, member); !read) return std::unexpected(read.error());
            }
        }
        return filter;
    }
    if (value.is_array()) {
        // An array may be shorter than the five members but not longer.
        if (value.size() > FILTER_MEMBERS.size())
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto read = read_filter_member(filter, i, value[i]); !read) return std::unexpected(read.error());
        return filter;
    }
    return std::unexpected(wrong_type(value, "struct DashboardFilter"));
}

// Gives the one name written for each range. Three months is written "3m" although "threeMonths"
// is read too, and `range_from_name` accepts every name returned here.
std::string_view dashboard_range_name(DashboardRange range) {
    switch (range) {
    case DashboardRange::All: return "all";
    case DashboardRange::Day: return "day";
    case DashboardRange::Week: return "week";
    case DashboardRange::Month: return "month";
    case DashboardRange::ThreeMonths: return "3m";
    case DashboardRange::Custom: return "custom";
    }
    return "all";
}

// Both ends of the resolved range are inclusive, and an empty `DayRange` means no limit. `today`
// is passed in, so the result depends on the arguments alone.
Result<DayRange> resolve_dashboard_range(const DashboardFilter& filter, NaiveDate today) {
    // `c_encoding` counts from Sunday as 0; adding 6 modulo 7 makes Monday 0 and Sunday 6. Without
    // the shift a Sunday would open a new week instead of closing one.
    const int weekday_from_monday = int((weekday(today).c_encoding() + 6) % 7);
    switch (filter.range) {
    case DashboardRange::All: return DayRange{};
    case DashboardRange::Day: return DayRange{{today, today}};
    case DashboardRange::Week: {
        // Wednesday 15 May 2024 has offset 2, giving Monday 13 to Sunday 19 May.
        NaiveDate monday = today - days(weekday_from_monday);
        return DayRange{{monday, monday + days(6)}};
    }
    case DashboardRange::Month: return DayRange{{first_of_month(today, 0), last_of_month(today)}};
    // The current month counts as one of the three: 15 May gives 1 March to 31 May.
    case DashboardRange::ThreeMonths: return DayRange{{first_of_month(today, 2), last_of_month(today)}};
    case DashboardRange::Custom: {
        // The start is read first, so when both dates are missing the message asks for the start.
        QM_TRY_ASSIGN(first, read_custom_range_date(filter.start, "start"));
        QM_TRY_ASSIGN(last, read_custom_range_date(filter.end, "end"));
        // Equal dates pass and give a range of one day.
        if (last < first) return validation_error("Choose a start date on or before the end date");
        return DayRange{{first, last}};
    }
    }
    return DayRange{};
}

// Answers the period just before `days_`, or nothing when there is no range to step back from. The
// month cases expect `days_` as `resolve_dashboard_range` builds it, with `first` on the first of
// a month, so that `first - one` is the last day of the month before.
DayRange previous_dashboard_range(DashboardRange range, const DayRange& days_) {
    if (!days_) return std::nullopt;
    auto [first, last] = *days_;
    const days one{1};
    switch (range) {
    case DashboardRange::All: return std::nullopt;
    case DashboardRange::Day: return DayRange{{first - one, first - one}};
    case DashboardRange::Week: return DayRange{{first - days(7), last - days(7)}};
    case DashboardRange::Month: return DayRange{{first_of_month(first, 1), first - one}};
    // For 1 March to 31 May 2024 this gives 1 December 2023 to 29 February 2024.
    case DashboardRange::ThreeMonths: return DayRange{{first_of_month(first, 3), first - one}};
    case DashboardRange::Custom: {
        // The added 1 counts both end days: 10 to 14 May is 4 + 1 = 5 days, so the period before
        // it is 5 to 9 May.
        auto length = (last - first).count() + 1;
        return DayRange{{first - days(length), first - one}};
    }
    }
    return std::nullopt;
}

// Leaves out what would be repeated: one day is written once, and within one year only the second
// date carries the year, as in "3 May – 9 May 2024". Across a new year both dates show theirs.
std::string date_span_text(NaiveDate first, NaiveDate last) {
    if (first == last) return day_month_year(first);
    if (year_of(first) == year_of(last)) return fmt::format("{} – {}", day_month(first), day_month_year(last));
    return fmt::format("{} – {}", day_month_year(first), day_month_year(last));
}

// A missing range reads as "All time" whatever `range` says, which also keeps the dereference
// below valid.
std::string dashboard_range_label(DashboardRange range, const DayRange& days_) {
    if (!days_) return "All time";
    auto [first, last] = *days_;
    switch (range) {
    case DashboardRange::All: return "All time";
    case DashboardRange::Day: {
        // The same Monday-first shift as in `resolve_dashboard_range`, needed because
        // `WEEKDAY_SHORT` starts at "Mon".
        unsigned wd = (weekday(first).c_encoding() + 6) % 7;
        return fmt::format("Today, {} {}", WEEKDAY_SHORT[wd], day_month_year(first));
    }
    case DashboardRange::Week: return fmt::format("This week, {}", date_span_text(first, last));
    case DashboardRange::Month: return fmt::format("{} {}", MONTH_FULL[month_index(first)], year_of(first));
    case DashboardRange::ThreeMonths:
        // Only the closing year is written: 1 December 2023 to 29 February 2024 reads "Dec – Feb
        // 2024".
        return fmt::format("{} – {} {}", MONTH_SHORT[month_index(first)], MONTH_SHORT[month_index(last)], year_of(last));
    case DashboardRange::Custom: return date_span_text(first, last);
    }
    return "All time";
}

// Supplies the wording for comparing a period with the one before. `previous` is null for all
// time, in step with `previous_dashboard_range`, which has no earlier period to give there.
Json dashboard_period_words(DashboardRange range, const DayRange& days_) {
    auto words = [](Json current, Json previous, const char* unit) {
        Json object = Json::object();
        object["current"] = std::move(current);
        object["previous"] = std::move(previous);
        object["unit"] = unit;
        return object;
    };
    switch (range) {
    case DashboardRange::All: return words("all time", nullptr, "period");
    case DashboardRange::Day: return words("today", "yesterday", "day");
    case DashboardRange::Week: return words("this week", "last week", "week");
    case DashboardRange::Month: return words("this month", "last month", "month");
    case DashboardRange::ThreeMonths: return words("the last 3 months", "the 3 months before", "period");
    case DashboardRange::Custom:
        // A custom range has no fixed phrase, so its dates are the name; without dates `current`
        // is an empty string.
        return words(days_ ? date_span_text(days_->first, days_->second) : std::string(), "the previous period",
                     "period");
    }
    return words("all time", nullptr, "period");
}

}  // namespace quillmark
