#pragma once
// The time zone an account's statement files are written in, the conversion of file times to this
// computer's wall time, and the reinterpretation of an account's stored times with its undo.
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

struct Trade;

struct FileZone {
    enum class Kind { Local, TradingServer, Iana };
    Kind kind = Kind::Local;
    std::string iana_name;  // the zone or link name as the database spells it (Iana only)
    bool operator==(const FileZone&) const = default;
};

// "" / "local", "mt-server" or an IANA zone or link name (exact spelling); white space around is
// ignored. Fails with "Unknown time zone: {}".
Result<FileZone> parse_file_zone(std::string_view text);
// No zone text with its white space is longer than this; a longer one is refused before any work.
inline constexpr std::size_t LONGEST_ZONE_TEXT = 256;
// "local", "mt-server" or the IANA name.
std::string file_zone_name(const FileZone& zone);

// A file time ("%Y-%m-%d %H:%M" or with ":%S") read in the zone, as this computer's wall time in the
// same pattern. Texts of any other form come back unchanged.
std::string file_time_to_local(std::string_view text, const FileZone& zone);
// The reverse: a stored wall time of this computer as the zone's wall time.
std::string local_time_to_file(std::string_view text, const FileZone& zone);

// The three time texts of a trade.
struct TradeTimes {
    std::string date;
    std::string entry_time;
    std::string exit_time;
    bool operator==(const TradeTimes&) const = default;
};
void convert_trade_times(TradeTimes& times, const FileZone& zone);
// The same on a trade record's date, entryTime and exitTime.
void convert_trade_times(Trade& trade, const FileZone& zone);

// The account's stored file_timezone; none for NULL or no row.
Result<std::optional<std::string>> account_file_zone(Database& db, std::string_view account_id);
// Stores the account's file_timezone, adding the account's row when only trades carry it.
Status save_account_file_zone(Database& db, std::string_view account_id, std::string_view zone_name);

// Page commands.
// Reads the account's stored times as written in `zone_text` (undoing the account's current zone
// first) and keeps an undo record per account. {success, count, zone}
Result<Json> reinterpret_account_times(Database& db, std::string_view account_id, std::string_view zone_text);
// Puts back the times and zone of the latest reinterpretation. {success, count}
Result<Json> undo_reinterpret_times(Database& db);

}  // namespace quillmark
