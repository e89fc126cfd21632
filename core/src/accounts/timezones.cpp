// File time zones: reading a statement's wall time in its zone and writing it as this computer's
// wall time, and back.
#include <cstdio>
#include <ctime>
#include <set>

#include <date/tz.h>
#include <fmt/format.h>

#include "quillmark/accounts.h"
#include "quillmark/json.h"
#include "quillmark/text.h"
#include "quillmark/trade.h"
#include "quillmark/timezones.h"

namespace quillmark {

namespace {

using Seconds = std::int64_t;  // seconds since 1970-01-01 00:00, of an instant or of a wall reading

// The IANA zone and link names of the system's database, minus the host's own "localtime" alias.
const std::set<std::string, std::less<>>& iana_names() {
    // Filled on first use and kept for the life of the program, so the returned reference stays
    // valid. If the database cannot be read, the error goes to stderr and the program goes on with
    // the names gathered so far; "local" and "mt-server" do not depend on this set.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        try {
            for (const auto& zone : date::get_tzdb().zones) {
                if (zone.name() != "localtime") out.insert(zone.name());
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[timezones] %s\n", e.what());
        }
        return out;
    }();
    return names;
}

// The library throws for a name it does not know; callers get a null pointer instead and choose
// their own fallback. The zone belongs to the library's database and must not be freed.
const date::time_zone* iana_zone(const std::string& name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// `seconds` counts the reading as if it were UTC. `with_seconds` remembers the form of the input
// so that the output can be written in the same one.
struct WallTime {
    Seconds seconds = 0;
    bool with_seconds = false;
};

// Does no bounds check: the caller must know that `at + count` lies within the text.
int digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "%Y-%m-%d %H:%M" (16 characters) or "%Y-%m-%d %H:%M:%S" (19), a real date and time.
std::optional<WallTime> read_wall_time(std::string_view text) {
    // Must come first, as the fixed positions read below exist only in texts of these lengths.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
    if (text.size() == 19 && text[16] != ':') return std::nullopt;
    int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    int hour = digits(text, 11, 2), minute = digits(text, 14, 2);
    int second = text.size() == 19 ? digits(text, 17, 2) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                             date::day{static_cast<unsigned>(day)}};
    // Refuses dates the calendar lacks, such as month 13 or 30 February.
    if (!ymd.ok()) return std::nullopt;
    Seconds days = date::sys_days(ymd).time_since_epoch().count();
    return WallTime{days * 86400 + hour * 3600 + minute * 60 + second, text.size() == 19};
}

// Gives nullopt for years outside 0 to 9999, which would not fit the four-digit form that
// read_wall_time expects.
std::optional<std::string> write_wall_time(Seconds seconds, bool with_seconds) {
    // Integer division rounds toward zero, so times before 1970 are rounded down by hand. For -1
    // this gives day -1 and a rest of 86399, which is 23:59:59 of the day before; plain division
    // would leave a negative rest.
    Seconds days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    Seconds rest = seconds - days * 86400;
    date::year_month_day ymd{date::sys_days{date::days{days}}};
    int year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999) return std::nullopt;
    std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", year, static_cast<unsigned>(ymd.month()),
                                  static_cast<unsigned>(ymd.day()), rest / 3600, rest / 60 % 60);
    if (with_seconds) out += fmt::format(":{:02}", rest % 60);
    return out;
}

// This computer's UTC offset at an instant, as the operating system gives it.
Seconds local_offset(Seconds instant) {
    std::time_t t = static_cast<std::time_t>(instant);
    std::tm parts{};
    // When the system cannot convert the instant, it is treated as UTC.
    if (!localtime_r(&t, &parts)) return 0;
    return parts.tm_gmtoff;
}

// The instant of a local wall reading under an offset function: the earlier one when the reading
// occurs twice, none when it does not occur.
template <class OffsetAt>
std::optional<Seconds> resolve_with_offsets(Seconds wall, OffsetAt offset_at) {
    // Probing a day either side finds the offsets before and after a clock change, and a candidate
    // counts only if its own instant has the offset assumed for it. Say clocks go back from +2 h
    // to +1 h at instant 3600: the reading 02:30 (9000) gives 1800 and 5400, both hold, and 1800
    // wins. In a forward change neither candidate holds, so the result is empty.
    std::optional<Seconds> best;
    for (Seconds probe : {wall - 86400, wall, wall + 86400}) {
        Seconds offset = offset_at(probe);
        Seconds instant = wall - offset;
        if (offset_at(instant) == offset && (!best || instant < *best)) best = instant;
    }
    return best;
}

// The zone is looked up once. Without it the winter offset, five hours behind UTC, is used all
// year round.
Seconds new_york_offset(Seconds instant) {
    static const date::time_zone* new_york = iana_zone("America/New_York");
    if (!new_york) return -5 * 3600;
    auto info = new_york->get_info(date::sys_seconds{std::chrono::seconds{instant}});
    return info.offset.count();
}

// Trading-server wall time is New York's wall time plus 7 hours: UTC+2 in New York's winter, UTC+3
// in its summer. The offset is taken two hours before the wall reading, read as UTC.
Seconds server_instant(Seconds wall) { return wall - 25200 - new_york_offset(wall - 7200); }

// For local and IANA zones, a reading skipped by a forward clock change is tried again an hour
// later, so 02:30 is taken as 03:30. Empty means that neither reading exists or that the zone name
// is unknown.
std::optional<Seconds> wall_to_instant(Seconds wall, const FileZone& zone) {
    switch (zone.kind) {
        case FileZone::Kind::Local: {
            for (Seconds attempt : {wall, wall + 3600}) {
                if (auto instant = resolve_with_offsets(attempt, local_offset)) return instant;
            }
            return std::nullopt;
        }
        case FileZone::Kind::TradingServer: return server_instant(wall);
        case FileZone::Kind::Iana: {
            const date::time_zone* tz = iana_zone(zone.iana_name);
            if (!tz) return std::nullopt;
            for (Seconds attempt : {wall, wall + 3600}) {
                auto info = tz->get_info(date::local_seconds{std::chrono::seconds{attempt}});
                if (info.result == date::local_info::nonexistent) continue;
                // For a reading that occurs twice, `first` holds the offset before the change.
                // That picks the earlier instant, the same choice resolve_with_offsets makes.
                return attempt - info.first.offset.count();
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Seconds instant_to_wall(Seconds instant, const FileZone& zone) {
    switch (zone.kind) {
        case FileZone::Kind::Local: return instant + local_offset(instant);
        case FileZone::Kind::TradingServer: {
            // server_instant picks its offset from the wall reading, which near a clock change may
            // differ from the offset at the instant. Each candidate is therefore converted back,
            // and the first that returns to the same instant is used. In winter, instant 0 gives
            // 25200 - 18000 = 7200, or 02:00, and converts back to 0.
            for (Seconds probe : {instant, instant - 86400, instant + 86400}) {
                Seconds wall = instant + 25200 + new_york_offset(probe);
                if (server_instant(wall) == instant) return wall;
            }
            return instant + 25200 + new_york_offset(instant);
        }
        case FileZone::Kind::Iana: {
            const date::time_zone* tz = iana_zone(zone.iana_name);
            if (!tz) return instant;
            auto info = tz->get_info(date::sys_seconds{std::chrono::seconds{instant}});
            return instant + info.offset.count();
        }
    }
    return instant;
}

// Reads a time text in one zone and writes it as the wall time of another; texts that are not a
// convertible time come back unchanged.
std::string convert_between(std::string_view text, const FileZone& from, const FileZone& to) {
    // The trimmed copy is used only for reading. Whenever a step fails, the caller gets the
    // original text back with its outer spaces.
    std::string trimmed = trim_unicode(text);
    auto wall = read_wall_time(trimmed);
    if (!wall) return std::string(text);
    auto instant = wall_to_instant(wall->seconds, from);
    if (!instant) return std::string(text);
    auto written = write_wall_time(instant_to_wall(*instant, to), wall->with_seconds);
    return written ? *written : std::string(text);
}

}  // namespace

// Empty text and "local" both give the default zone. IANA names must match exactly, including
// case, and an unknown name is an error here, not a silent fall back to local.
Result<FileZone> parse_file_zone(std::string_view text) {
    const std::string_view trimmed = trim_view(text);
    if (trimmed.empty() || trimmed == "local") return FileZone{};
    if (trimmed == "mt-server") return FileZone{FileZone::Kind::TradingServer, ""};
    if (iana_names().contains(trimmed)) return FileZone{FileZone::Kind::Iana, std::string(trimmed)};
    return validation_error(fmt::format("Unknown time zone: {}", shortened_text(trimmed)));
}

// Must return names that parse_file_zone accepts, so that a zone written out can be read back.
std::string file_zone_name(const FileZone& zone) {
    switch (zone.kind) {
        case FileZone::Kind::Local: return "local";
        case FileZone::Kind::TradingServer: return "mt-server";
        case FileZone::Kind::Iana: return zone.iana_name;
    }
    return "local";
}

// The early return is more than a shortcut: convert_between would also trim the text and move a
// skipped reading forward an hour.
std::string file_time_to_local(std::string_view text, const FileZone& zone) {
    if (zone.kind == FileZone::Kind::Local) return std::string(text);
    return convert_between(text, zone, FileZone{});
}

// Not an exact inverse of file_time_to_local: a local reading that occurs twice is taken as the
// earlier instant, whichever one it came from.
std::string local_time_to_file(std::string_view text, const FileZone& zone) {
    if (zone.kind == FileZone::Kind::Local) return std::string(text);
    return convert_between(text, FileZone{}, zone);
}

// Each field is converted on its own, so an empty or date-only field stays as it is while the
// others change. Nothing marks the times as converted, so a second call would shift them again.
void convert_trade_times(TradeTimes& times, const FileZone& zone) {
    if (zone.kind == FileZone::Kind::Local) return;
    for (std::string* field : {&times.date, &times.entry_time, &times.exit_time}) {
        *field = file_time_to_local(*field, zone);
    }
}

// The texts are moved out to share the overload above, so all three must be moved back or the
// trade would lose them.
void convert_trade_times(Trade& trade, const FileZone& zone) {
    TradeTimes times{std::move(trade.date), std::move(trade.entry_time), std::move(trade.exit_time)};
    convert_trade_times(times, zone);
    trade.date = std::move(times.date);
    trade.entry_time = std::move(times.entry_time);
    trade.exit_time = std::move(times.exit_time);
}

// An account without a row gives nullopt, not an error.
Result<std::optional<std::string>> account_file_zone(Database& db, std::string_view account_id) {
    std::optional<std::string> zone;
    QM_TRY(db.query("SELECT file_timezone FROM accounts WHERE account_id=?1", {account_id}, [&](const Row& row) -> Status {
        zone = row.get_opt_text(0);
        return {};
    }));
    return zone;
}

// Tries the update first and inserts a row only when none was changed, so the name is looked up
// just for accounts not yet stored.
Status save_account_file_zone(Database& db, std::string_view account_id, std::string_view zone_name) {
    QM_TRY_ASSIGN(changed, db.execute("UPDATE accounts SET file_timezone=?1 WHERE account_id=?2", {zone_name, account_id}));
    if (changed > 0) return {};
    QM_TRY_ASSIGN(name, implicit_account_name(db, account_id));
    // The insert names no columns, so the values must follow the table's columns in number and
    // order. The placeholders are numbered by argument: the name is passed last, as ?4, yet fills
    // the second column.
    QM_TRY(db.execute("INSERT INTO accounts VALUES (?1,?4,'',?2,'','','','{}','{}','null',?3)",
                      {account_id, zone_name, utc_now_rfc3339(), name}));
    return {};
}

}  // namespace quillmark
