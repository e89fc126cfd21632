/*
 * Turns the journal's trades into CSV text and saves exports into a downloads folder without
 * replacing what is there. Text for a save passes a size check and a file name check, goes into a
 * pending file that has no visible name yet, and gets its final name only once it is completely
 * written and synced. If that name is taken, the next numbered one is tried with the same pending
 * file. A save that fails before that point drops the pending file through its destructor.
 * Building the CSV needs the database, while saving needs only the folder and the finished text.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <fmt/format.h>

#include "quillmark/settings.h"
#include "quillmark/downloads.h"
#include "quillmark/text.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Counted in bytes, which equals characters here because export_file_stem accepts ASCII only. The
// " (2)" counter and the extension are added later and do not count.
constexpr std::size_t MAX_STEM_CHARS = 80;

// The first try carries no number: "trades" with "csv" gives "trades.csv" for n = 1 and "trades
// (2).csv" for n = 2.
std::filesystem::path candidate(const std::filesystem::path& downloads, const std::string& stem, std::string_view extension,
                                int n) {
    if (n == 1) return downloads / fmt::format("{}.{}", stem, extension);
    return downloads / fmt::format("{} ({}).{}", stem, n, extension);
}

// The path as text, with bytes that are not UTF-8 shown as the replacement character.
std::string display_path(const std::filesystem::path& path) {
    std::string text = path.string();
    if (is_valid_utf8(text)) return text;
    std::string shown;
    // The lead byte gives the expected length of a character. A broken piece costs one byte only,
    // so reading resumes at the very next byte: in "a\xFFb" the bad byte is replaced and the "b"
    // after it survives. At the end of the text substr returns a shorter piece, which the size
    // comparison catches.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        std::string_view piece = std::string_view(text).substr(i, len);
        if (c >= 0x80 && (piece.size() != len || !is_valid_utf8(piece))) {
            shown += "\xEF\xBF\xBD";
            i += 1;
        } else {
            shown += piece;
            i += len;
        }
    }
    return shown;
}

// Both overloads give a validation error, whatever kind the cause had, with the cause kept in the
// message.
CoreError not_saved(int error) { return CoreError::validation(fmt::format("The export could not be saved: {}", std::strerror(error))); }
CoreError not_saved(const CoreError& error) {
    return CoreError::validation(fmt::format("The export could not be saved: {}", error.message()));
}

// A write may take only part of the data, so the written part is cut off the front and the loop
// goes on with the rest. A signal that interrupts the call is no failure and the write is
// repeated.
Status write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(not_saved(errno));
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Reads errno at the moment of the call, so call it directly after the failed system call, before
// anything else can overwrite the value.
CoreError errno_io() { return CoreError::io(std::error_code(errno, std::generic_category()).message()); }


// Links an unnamed file under `target`: through its /proc entry, or by descriptor where /proc is
// missing (which needs a privilege most users lack).
int link_unnamed(int fd, const std::filesystem::path& target) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file and
    // not the entry itself. Errors other than ENOENT return with errno untouched, because publish
    // tells a taken name by EEXIST.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
}

// Shortest text that reads back as the same number, never with an exponent.
std::string number_cell(const std::optional<double>& value) {
    // Missing, infinite and NaN values become an empty cell. The buffer holds the longest fixed
    // form of a double, which for tiny values runs to over 300 characters; 1e-7 is written as
    // 0.0000001.
    if (!value || !std::isfinite(*value)) return "";
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed);
    if (ec != std::errc()) return "";
    return std::string(buffer, end);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" bar becomes "5"" bar".
void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

enum class Cell { Text, Number, YesNo };

// The cell kind decides which member pointer must be set: text for Cell::Text, number for
// Cell::Number. trades_csv follows that pointer without a null check. A YesNo column has neither
// and reads risk_followed directly.
struct ExportColumn {
    std::string_view header;
    Cell cell;
    std::string Trade::*text = nullptr;
    std::optional<double> Trade::*number = nullptr;
};

// The order here is the order of columns in the file, for the header and the rows alike. The list
// is built once, on the first call.
const std::vector<ExportColumn>& export_columns() {
    static const std::vector<ExportColumn> columns{
        {"Trade ID", Cell::Text, &Trade::trade_id},
        {"Date", Cell::Text, &Trade::date},
        {"Symbol", Cell::Text, &Trade::symbol},
        {"Side", Cell::Text, &Trade::side},
        {"Lots", Cell::Number, nullptr, &Trade::qty},
        {"Entry Price", Cell::Number, nullptr, &Trade::entry},
        {"Exit Price", Cell::Number, nullptr, &Trade::exit},
        {"Fees", Cell::Number, nullptr, &Trade::fees},
        {"Net P&L", Cell::Number, nullptr, &Trade::net_pnl},
        {"Stop", Cell::Number, nullptr, &Trade::initial_stop},
        {"Target", Cell::Number, nullptr, &Trade::target},
        {"Entry Time", Cell::Text, &Trade::entry_time},
        {"Exit Time", Cell::Text, &Trade::exit_time},
        {"Multiplier", Cell::Number, nullptr, &Trade::multiplier},
        {"Account", Cell::Text, &Trade::account},
        {"Symbol Raw", Cell::Text, &Trade::symbol_raw},
        {"Currency", Cell::Text, &Trade::currency},
        {"Gross P&L", Cell::Number, nullptr, &Trade::gross_pnl},
        {"Commission", Cell::Number, nullptr, &Trade::commission},
        {"Swap", Cell::Number, nullptr, &Trade::swap},
        {"Ticket", Cell::Text, &Trade::ticket},
        {"Session", Cell::Text, &Trade::session},
        {"P&L Source", Cell::Text, &Trade::pnl_source},
        {"Setup", Cell::Text, &Trade::setup},
        {"Notes", Cell::Text, &Trade::notes},
        {"Emotional State", Cell::Text, &Trade::emotional_state},
        {"Thesis", Cell::Text, &Trade::thesis},
        {"Entry Thesis", Cell::Text, &Trade::entry_thesis},
        {"Exit Thesis", Cell::Text, &Trade::exit_thesis},
        {"Execution", Cell::Text, &Trade::execution},
        {"Risk Followed", Cell::YesNo},
    };
    return columns;
}

}  // namespace

Result<PendingDownload> PendingDownload::create(const std::filesystem::path& folder) {
    // O_TMPFILE makes a file without a name, so the system discards it if the process dies before
    // publishing. O_EXCL must stay out of these flags, since with O_TMPFILE it forbids linking the
    // file later.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) return PendingDownload(folder, fd, {});
    // File systems without unnamed files get a hidden name of our own, never an existing one.
    for (;;) {
        auto temporary = folder / (std::string(PARTIAL_PREFIX) + random_hex(12));
        fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) return PendingDownload(folder, fd, temporary);
        // Only a clash of random names is worth another round. Any other error, such as a missing
        // folder, would repeat forever.
        if (errno != EEXIST) return fail(errno_io());
    }
}

PendingDownload::PendingDownload(PendingDownload&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)), temporary_(std::move(other.temporary_)) {
    // A moved-from path has no guaranteed content, so it is cleared explicitly. With that and the
    // descriptor at -1, the destructor of the old object neither closes nor unlinks what the new
    // one owns.
    other.temporary_.clear();
}

// After a successful publish both members are empty and nothing happens here. Otherwise closing
// drops an unnamed file, and a hidden name is unlinked.
PendingDownload::~PendingDownload() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

// Returns false when the target name is taken; the object is then unchanged and can be published
// under another name. True ends its use, and a further call is an error.
Result<bool> PendingDownload::publish(const std::filesystem::path& target) {
    if (fd_ < 0) return fail(CoreError::io("the file was already published"));
    // The data is synced before it gets its name, so the name cannot outlive a crash with contents
    // missing. EINVAL means the file does not support syncing and is tolerated.
    if (::fsync(fd_) != 0 && errno != EINVAL) return fail(errno_io());
    // Linking fails with EEXIST when the target exists, where a rename would silently replace it.
    const int linked = temporary_.empty() ? link_unnamed(fd_, target) : ::link(temporary_.c_str(), target.c_str());
    if (linked != 0) {
        if (errno == EEXIST) return false;
        return fail(errno_io());
    }
    // For a moment the file has two names; removing the hidden one leaves the target. The exchange
    // empties the member, so the destructor does not unlink that name again.
    if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
    const int closed = ::close(std::exchange(fd_, -1));
    (void)closed;  // the data was synced above; nothing more can be lost here
    // The new name itself is made durable, so a crash after the answer cannot take the file away.
    int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Removes regular files left under the hidden prefix. It cannot tell a leftover from a file still
// being written, so run it when no save is under way in the folder: a pending file that lost its
// hidden name can no longer be linked. A folder that cannot be read ends the loop quietly.
void remove_partial_downloads(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(PendingDownload::PARTIAL_PREFIX) && it->is_regular_file(ec)) ::unlink(it->path().c_str());
    }
}

// Strips the extension as often as it occurs, so "trades.csv.csv" gives "trades" and a bare ".csv"
// ends up empty and is refused. The comparison is case-sensitive: "trades.CSV" keeps its ending.
// Slashes are not among the allowed characters, so the stem cannot lead out of the folder.
Result<std::string> export_file_stem(std::string_view proposed, std::string_view extension) {
    std::string name = trim_unicode(proposed);
    std::string suffix = fmt::format(".{}", extension);
    while (name.size() >= suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
               c == '-' || c == '_';
    };
    bool ok = !name.empty() && name.size() <= MAX_STEM_CHARS && name.front() != '.';
    for (char c : name) ok = ok && allowed(c);
    if (!ok) return validation_error("Use a file name with letters, numbers, spaces, dots, dashes or underscores");
    return name;
}

// Tells which name is free at this moment but reserves nothing; write_export_file does its own
// search when it saves.
Result<std::filesystem::path> downloads_target_path(const std::filesystem::path& downloads, std::string_view proposed,
                                                    std::string_view extension) {
    QM_TRY_ASSIGN(stem, export_file_stem(proposed, extension));
    if (downloads.empty() || !std::filesystem::is_directory(downloads))
        return validation_error("The Downloads folder could not be found");
    for (int n = 1;; ++n) {
        auto path = candidate(downloads, stem, extension, n);
        std::error_code ec;
        // symlink_status looks at the link itself, so a link pointing nowhere still counts as a
        // taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    }
}

Result<std::string> write_export_file(const std::filesystem::path& downloads, std::string_view proposed,
                                      std::string_view extension, std::string_view contents) {
    if (contents.size() > MAX_EXPORT_BYTES) return validation_error("The export is too large");
    QM_TRY_ASSIGN(stem, export_file_stem(proposed, extension));
    if (downloads.empty() || !std::filesystem::is_directory(downloads))
        return validation_error("The Downloads folder could not be found");
    auto file = PendingDownload::create(downloads);
    if (!file) return fail(not_saved(file.error()));
    // An early return here destroys the pending file, so a half-written export leaves no file
    // behind.
    QM_TRY(write_all(file->fd(), contents));
    // Named only when complete, never over an existing name: a name taken meanwhile (file, folder or
    // link) moves on to the next one.
    for (int n = 1;; ++n) {
        // The contents are written once and only the naming repeats: with "trades.csv" and "trades
        // (2).csv" present, the third round publishes "trades (3).csv".
        auto path = candidate(downloads, stem, extension, n);
        auto published = file->publish(path);
        if (!published) return fail(not_saved(published.error()));
        // The result is text for display. When the folder's path is not valid UTF-8 it differs
        // from the real path and cannot be used to open the file.
        if (*published) return display_path(path);
    }
}

std::string escape_csv_cell(std::string_view text) {
    // A pipe starts a link to another program (DDE) in some spreadsheets. Spreadsheets also read the
    // full-width and small forms of = + - @ | and the minus sign as formula starts, and skip an
    // invisible zero-width space or byte-order mark before one.
    static constexpr std::array<std::string_view, 12> WIDE_STARTS{
        "\uFF1D", "\uFF0B", "\uFF0D", "\uFF20", "\uFF5C", "\uFE66", "\uFE62", "\uFE63", "\uFE6B", "\u2212", "\u200B", "\uFEFF",
    };
    const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                                           text[0] == '|' || text[0] == '\t' || text[0] == '\r');
    const bool wide = std::any_of(WIDE_STARTS.begin(), WIDE_STARTS.end(),
                                  [&](std::string_view start) { return text.starts_with(start); });
    // A leading apostrophe makes spreadsheets take the cell as text: "=A1" becomes "'=A1". Text
    // such as "-5" gets one too, so numeric cells must not pass through here.
    if (formula || wide) return "'" + std::string(text);
    return std::string(text);
}

std::string trades_csv(const std::vector<Trade>& trades) {
    // The UTF-8 byte-order mark lets spreadsheets recognise the encoding. It appears once, before
    // the header, and an empty journal still yields the header line.
    std::string out = "\xEF\xBB\xBF";
    const auto& columns = export_columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ',';
        append_field(out, columns[i].header);
    }
    out += '\n';
    for (const Trade& trade : trades) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out += ',';
            const ExportColumn& column = columns[i];
            switch (column.cell) {
                // Escaping comes before quoting, so the apostrophe lands inside the quotes: =A1,2
                // is written as "'=A1,2".
                case Cell::Text: append_field(out, escape_csv_cell(trade.*column.text)); break;
                // Numbers skip escape_csv_cell, otherwise a loss of -12.5 would turn into text.
                case Cell::Number: append_field(out, number_cell(trade.*column.number)); break;
                // An unset answer stays an empty cell, distinct from "No".
                case Cell::YesNo: out += !trade.risk_followed ? "" : *trade.risk_followed ? "Yes" : "No"; break;
            }
        }
        out += '\n';
    }
    return out;
}

// Saves text the caller already has, byte for byte; no cell is escaped on this path.
Result<Json> export_trades(const std::filesystem::path& downloads, std::string_view file_name, std::string_view contents) {
    QM_TRY_ASSIGN(path, write_export_file(downloads, file_name, "csv", contents));
    Json reply = Json::object();
    reply["success"] = true;
    reply["path"] = path;
    return reply;
}

Result<TradeExport> build_trades_export(Database& db) {
    QM_TRY_ASSIGN(settings, load_settings(db));
    QM_TRY_ASSIGN(trades, load_trades(db, settings));
    // The count is taken from the same list as the CSV, so the reply matches the rows written even
    // if the journal changes before the save.
    return TradeExport{trades_csv(trades), static_cast<std::int64_t>(trades.size())};
}

Result<Json> save_trades_export(const std::filesystem::path& downloads, std::string_view file_name, const TradeExport& built) {
    QM_TRY_ASSIGN(path, write_export_file(downloads, file_name, "csv", built.csv));
    Json reply = Json::object();
    reply["success"] = true;
    reply["count"] = built.count;
    reply["path"] = path;
    return reply;
}

Result<Json> export_trades_csv(Database& db, const std::filesystem::path& downloads, std::string_view file_name) {
    // The export is built completely before the folder is touched, so a failed read of the journal
    // creates no file.
    QM_TRY_ASSIGN(built, build_trades_export(db));
    return save_trades_export(downloads, file_name, built);
}

}  // namespace quillmark
