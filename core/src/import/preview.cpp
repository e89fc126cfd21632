// The import preview: the file's table, the statement format or column mapping that reads it, the
// trades it would add (built from fills where it lists fills), priced, converted and marked against
// the stored trades, stored under a new id for the commit.
#include <algorithm>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "import/preview_memory.h"
#include "import/preview_steps.h"
#include "import/steps.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/control_characters.h"
#include "quillmark/import.h"
#include "quillmark/instruments.h"
#include "quillmark/large_memory.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"
#include "quillmark/timezones.h"
#include "quillmark/trade_text.h"
#include "quillmark/trades.h"

namespace quillmark {
namespace {

constexpr std::string_view BEFORE_RANGE = "Opened before this file's date range";
constexpr std::string_view BEFORE_FILE = "closes a position opened before this file";

// The score as the detector states it, without the noise of widening a float.
double score_number(float score) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, score);
    double value = 0;
    std::from_chars(buffer, end, value);
    return value;
}

struct SkipReasons {
    std::vector<std::pair<std::string, std::size_t>> reasons;
    void count(std::string_view reason) {
        auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
        if (it == reasons.end()) reasons.emplace_back(std::string(reason), 1);
        else ++it->second;
    }
};

// The text without its byte order marks and outer white space, in its own memory.
std::string strip_byte_order_marks(std::string text) {
    std::string_view kept = text;
    while (kept.starts_with("\xEF\xBB\xBF")) kept.remove_prefix(3);
    kept = trim_view(kept);
    const auto begin = static_cast<std::size_t>(kept.data() - text.data());
    const std::size_t size = kept.size();
    text.erase(0, begin);
    text.resize(size);
    return text;
}

std::string_view first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_object_with_only(const Json& mapping, std::initializer_list<std::string_view> keys) {
    if (!mapping.is_object()) return false;
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) return false;
    return true;
}

// A member of an object without adding it; null when absent or not an object.
Json member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() ? *it : Json(nullptr);
}

bool member_true(const Json& mapping, std::string_view key) {
    if (!mapping.is_object()) return false;
    auto it = mapping.find(key);
    return it != mapping.end() && *it == true;
}

const Json* member_text(const Json& mapping, std::string_view key) {
    if (!mapping.is_object()) return nullptr;
    auto it = mapping.find(key);
    return it != mapping.end() && it->is_string() ? &*it : nullptr;
}

std::vector<std::string> trade_labels(std::size_t count) {
    std::vector<std::string> labels;
    for (std::size_t i = 1; i <= count; ++i) labels.push_back(fmt::format("Trade {}", i));
    return labels;
}

// ---- read the table ----

// The file's table and the text it was read from (the text goes once the rows are read).
struct FileTable {
    std::string text;  // byte order marks and outer white space removed
    std::size_t block_begin = 0, block_size = 0;
    char delimiter = ',';
    StatementTable table;
    std::string_view block() const { return std::string_view(text).substr(block_begin, block_size); }
};

Result<FileTable> read_file_table(std::string csv_text) {
    if (csv_text.size() > CSV_TEXT_LIMIT) return validation_error("CSV exceeds the 50 MiB import limit");
    FileTable file;
    file.text = strip_byte_order_marks(std::move(csv_text));
    // Read as a statement file is read, so that nothing the commit writes can hold broken text.
    if (!is_valid_utf8(file.text)) file.text = windows_1252_to_utf8(file.text);
    std::string_view block = file.text;
    if (first_line(block).find_first_of(",;\t|") == std::string_view::npos) block = cut_to_table_block(block);
    file.block_begin = static_cast<std::size_t>(block.data() - file.text.data());
    file.block_size = block.size();
    file.delimiter = sniff_delimiter(first_line(block));
    QM_TRY_ASSIGN(table, read_statement_table(block, file.delimiter));
    file.table = std::move(table);
    return file;
}

// ---- choose the reader and the date order ----

// Which reader reads the rows: a statement format, or the column mapping and its date order.
struct ReaderChoice {
    FormatMatch detection;
    bool manual = false;
    const StatementParser* chosen = nullptr;
    bool named_by_mapping = false;
    std::optional<ParsedStatement> parsed;
    bool format_path = false;  // the chosen format read the rows
    Json mapping;
    bool fill_level = false;
    std::optional<DateOrder> date_order;
    std::optional<std::string> date_question;
};

Result<ReaderChoice> choose_reader(const StatementTable& table, const std::optional<Json>& sent_mapping,
                                   const Json& saved_mapping) {
    ReaderChoice reader;
    // Which mapping was sent: none, or a saved manual mapping standing in for it.
    Json sent = sent_mapping ? *sent_mapping : Json(nullptr);
    if (sent.is_null()) {
        reader.manual = member_true(saved_mapping, "manual");
        if (reader.manual) sent = saved_mapping;
    } else {
        reader.manual = member_true(sent, "manual");
    }

    reader.detection = detect_statement_format(table);
    const FormatMatch& detection = reader.detection;
    if (!reader.manual) {
        if (const Json* format = member_text(sent, "format")) {
            reader.chosen = find_statement_format(format->get_ref<const std::string&>());
            reader.named_by_mapping = reader.chosen != nullptr;
        }
        if (!reader.chosen && detection.parser && detection.score >= 0.8f && !detection.ambiguous)
            reader.chosen = detection.parser;
    }
    if (reader.chosen) reader.parsed = reader.chosen->parse(table);
    reader.format_path = reader.parsed && !std::holds_alternative<std::monostate>(reader.parsed->rows);

    Json& mapping = reader.mapping;
    if (reader.format_path) {
        mapping = Json::object();
        mapping["format"] = reader.chosen->id();
        reader.fill_level = std::holds_alternative<std::vector<Fill>>(reader.parsed->rows);
        if (reader.fill_level && std::get<std::vector<Fill>>(reader.parsed->rows).empty())
            return validation_error("No filled orders could be read from this file.");
        return reader;
    }
    mapping = sent.is_null() || (sent.is_object() && sent.empty()) || is_object_with_only(sent, {"manual", "format"})
                  ? auto_map_headers(table.headers)
                  : sent;
    if (reader.manual && mapping.is_object()) mapping["manual"] = true;
    QM_TRY(validate_mapping(mapping, table.headers.size()));
    reader.fill_level = member(mapping, "mode") == "fills";

    // The order asked for: the mapping's, else the saved mapping's.
    Json asked = member(mapping, "dateOrder");
    if (!asked.is_string()) asked = member(saved_mapping, "dateOrder");
    std::optional<DateOrder> requested = parse_date_order(asked);
    DateSample sample = detect_date_order(table.rows, date_sample_columns(mapping, table.headers));
    reader.date_order = sample.decided ? sample.decided : requested;
    reader.date_question = std::move(sample.question);
    if (reader.date_order) mapping["dateOrder"] = *reader.date_order == DateOrder::DayFirst ? "dmy" : "mdy";
    return reader;
}

// ---- read the rows ----

struct ReadRows {
    std::vector<Fill> fills;
    std::vector<Trade> trades;
    std::vector<TradePairings> pairings;  // of trades built from fills, one per trade
    std::vector<std::string> labels;
    RowLog log;
    SkipReasons reasons;
};

// A broker layout reads its own columns; its symbols and fill ids are held to the rules of mapped rows.
void refuse_faulty_fills(std::vector<Fill>& fills, RowLog& log) {
    std::erase_if(fills, [&](const Fill& fill) {
        auto fault = fill_text_fault(fill.symbol, fill.id);
        if (!fault) return false;
        refuse_row_text(log, fill.label, *fault);
        return true;
    });
}

// The same for a layout of whole trades; each trade's label leaves with it.
void refuse_faulty_symbols(std::vector<Trade>& trades, std::vector<std::string>& labels, RowLog& log) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        if (holds_control_character(trades[i].symbol)) {
            refuse_row_text(log, labels[i], "the symbol holds control characters");
            continue;
        }
        if (kept != i) {
            trades[kept] = std::move(trades[i]);
            labels[kept] = std::move(labels[i]);
        }
        ++kept;
    }
    trades.erase(trades.begin() + static_cast<std::ptrdiff_t>(kept), trades.end());
    labels.resize(kept);
}

Result<ReadRows> read_rows(const StatementTable& table, ReaderChoice& reader) {
    ReadRows rows;
    if (reader.parsed) {
        for (const auto& row : reader.parsed->skipped) {
            rows.log.warnings.push_back(fmt::format("{}: {}", row.row, row.reason));
            rows.reasons.count(row.reason);
        }
        rows.log.skipped = reader.parsed->skipped.size();
        const std::size_t first = rows.log.warnings.size();
        rows.log.warnings.insert(rows.log.warnings.end(), reader.parsed->warnings.begin(), reader.parsed->warnings.end());
        for (const UnreadCost& cost : reader.parsed->unread_costs) {
            rows.log.unread_cost_rows.push_back(cost.row);
            rows.log.layout_costs.push_back(cost);
            rows.log.layout_costs.back().warning += first;
        }
    }
    const bool day_first = reader.date_order == DateOrder::DayFirst;
    if (!reader.format_path) {
        if (reader.fill_level) {
            QM_TRY_ASSIGN(read, read_mapped_fills(table, reader.mapping, day_first, rows.log));
            rows.fills = std::move(read);
        } else {
            rows.trades = read_mapped_trades(table, reader.mapping, day_first, rows.log, rows.labels);
        }
    } else if (reader.fill_level) {
        rows.fills = std::move(std::get<std::vector<Fill>>(reader.parsed->rows));
        refuse_faulty_fills(rows.fills, rows.log);
    } else {
        rows.trades = std::move(std::get<std::vector<Trade>>(reader.parsed->rows));
        rows.labels = trade_labels(rows.trades.size());
        refuse_faulty_symbols(rows.trades, rows.labels, rows.log);
    }
    if (rows.trades.empty() && !reader.fill_level) {
        if (rows.log.first_text_fault.empty())
            return validation_error("File must have at least a header row and one data row.");
        return validation_error(nothing_read("trades", rows.log, ""));
    }
    return rows;
}

// ---- choose the account and the zone ----

// The account named by the dialog, else the first account, else none.
Result<std::string> preview_account(Database& db, const std::optional<std::string>& account_id) {
    if (auto named = named_account(account_id)) return *named;
    QM_TRY_ASSIGN(first, read_first_account(db));
    if (first && first->contains("id") && (*first)["id"].is_string()) return (*first)["id"].get<std::string>();
    return std::string();
}

struct ZoneChoice {
    FileZone zone;
    std::string text;  // the zone's name where the file or its format decides it, else ""
    bool fixed = false;
    Json question = nullptr;
};

// The file's own zone, else the dialog's, the format's remembered one or its default (asked about),
// else the account's zone.
Result<ZoneChoice> preview_zone(Database& db, const Json& settings, const ReaderChoice& reader,
                                const std::optional<std::string>& timezone, const std::string& account) {
    ZoneChoice choice;
    const auto kind = reader.format_path ? reader.parsed->zone.kind : StatementZone::Kind::None;
    if (reader.format_path && kind == StatementZone::Kind::Fixed) {
        QM_TRY_ASSIGN(z, parse_file_zone(reader.parsed->zone.name));
        choice.zone = std::move(z);
        choice.fixed = true;
        choice.text = reader.parsed->zone.name;
    } else if (reader.format_path && kind == StatementZone::Kind::BrokerDefault) {
        std::optional<std::string> saved_zone = saved_import_timezone(settings, reader.chosen->id());
        if (timezone) choice.text = *timezone;
        else if (saved_zone) choice.text = *saved_zone;
        else {
            choice.text = reader.parsed->zone.name;
            choice.question = Json::object();
            choice.question["broker"] = reader.chosen->name();
            choice.question["default"] = reader.parsed->zone.name;
        }
        QM_TRY_ASSIGN(z, parse_file_zone(choice.text));
        choice.zone = std::move(z);
    } else if (timezone) {
        QM_TRY_ASSIGN(z, parse_file_zone(*timezone));
        choice.zone = std::move(z);
    } else {
        QM_TRY_ASSIGN(zones, read_account_timezones(db));
        auto stored = zones.find(account);
        auto z = parse_file_zone(stored != zones.end() ? stored->second : "");
        if (z) choice.zone = std::move(*z);
    }
    return choice;
}

// ---- trades from fills ----

struct FillOutcome {
    std::vector<std::string> notes;
    Json open_positions = Json::array();
    // The build as the commit would make it, when the preview keeps it in memory: its trades as
    // built, before pricing, in `built`.
    std::optional<FillBuild> kept;
    std::vector<BuiltTrade> built;
};

// Builds the trades of a fill file; a fill that closes a position opened before a statement's
// range is a skipped row, not a warning. With `keep`, the build itself is answered too, its trades
// as they were before anything priced them.
Result<FillOutcome> build_preview_trades(Database& db, ReadRows& rows, const ReaderChoice& reader,
                                         const std::string& account, bool keep) {
    // The stored preview holds the fills already: the build takes them over.
    QM_TRY_ASSIGN(build, build_fill_trades(db, rows.fills, /*keep_fills=*/false, account, reader.mapping));
    rows.trades = std::move(build.trades);
    // The pairings, written once, serve the reply and then the commit: pricing does not change them.
    rows.pairings = std::move(build.pairings);
    FillOutcome outcome;
    if (keep) {
        outcome.built.reserve(rows.trades.size());
        advise_large_buffer(outcome.built.data(), outcome.built.capacity() * sizeof(BuiltTrade));
        for (const Trade& trade : rows.trades) outcome.built.push_back(built_part_of(trade));
        // Of the kept fills the commit needs only the ids it records.
        build.fill_ids.reserve(build.fills.size());
        advise_large_buffer(build.fill_ids.data(), build.fill_ids.capacity() * sizeof(build.fill_ids[0]));
        for (Fill& f : build.fills)
            if (!f.id.empty()) build.fill_ids.emplace_back(std::move(f.account), std::move(f.id));
        std::vector<Fill>().swap(build.fills);
    }
    rows.labels = trade_labels(rows.trades.size());
    for (const auto& warning : build.warnings) {
        if (reader.format_path && warning.find(BEFORE_FILE) != std::string::npos) {
            rows.reasons.count(BEFORE_RANGE);
            ++rows.log.skipped;
            rows.log.warnings.push_back(fmt::format("{}: {}", warning.substr(0, warning.find(':')), BEFORE_RANGE));
        } else {
            rows.log.warnings.push_back(warning);
        }
    }
    outcome.notes = fill_notes(build.skipped, build.carried_groups, build.open_positions);
    outcome.open_positions = open_position_objects(build.open_positions);
    if (keep) outcome.kept = std::move(build);
    return outcome;
}

// A review warning per flagged trade; answers how many were flagged.
std::size_t add_review_warnings(const ReadRows& rows, RowLog& log) {
    std::size_t review_count = 0;
    for (std::size_t i = 0; i < rows.trades.size(); ++i) {
        if (rows.trades[i].flags.empty()) continue;
        ++review_count;
        std::string flags;
        for (const auto& f : rows.trades[i].flags) flags += (flags.empty() ? "" : ", ") + f;
        log.warnings.push_back(fmt::format("{}: review — {}", rows.labels[i], flags));
    }
    return review_count;
}

// ---- commission prompt ----

// The rates sent with a preview pass the check that the commit's storing of them applies.
Status check_commission_rates(const CommissionRates& rates) {
    if (rates.default_rate) QM_TRY(check_commission_rate(*rates.default_rate));
    for (const auto& [root, rate] : rates.per_root) QM_TRY(check_commission_rate(rate));
    return {};
}

// The roots of the trades the question covers, each with the import account's rate for it (the rates
// it shows are that account's, and the answer is stored there as shown); the default likewise.
Json commission_prompt(std::span<const Trade* const> trades, const AccountCosts& import_costs,
                       std::span<const std::uint64_t> unread_cost_rows) {
    Json roots = Json::array();
    std::vector<std::string> listed;
    bool has_other = false;
    for (const Trade* t : trades) {
        const std::string& symbol = t->symbol_raw.empty() ? t->symbol : t->symbol_raw;
        std::string root = instrument_unit(symbol) == "contract" ? symbol_root(symbol) : std::string();
        if (root.empty()) {
            has_other = true;
            continue;
        }
        if (std::find(listed.begin(), listed.end(), root) != listed.end()) continue;
        auto known = import_costs.per_root.find(root);
        roots.push_back(Json::array({root, known != import_costs.per_root.end() ? finite_or_null(known->second) : Json(nullptr)}));
        listed.push_back(std::move(root));
    }
    Json prompt = Json::object();
    prompt["roots"] = std::move(roots);
    prompt["default"] = import_costs.per_contract ? finite_or_null(*import_costs.per_contract) : Json(nullptr);
    prompt["hasOther"] = has_other;
    // The rows whose commission or fees did not read, when there are any: the question names them,
    // rather than saying that the file has no commissions.
    if (!unread_cost_rows.empty()) {
        Json unread = Json::array();
        for (std::uint64_t row : unread_cost_rows) unread.push_back(row);
        prompt["unreadFeeRows"] = std::move(unread);
    }
    return prompt;
}

struct CommissionQuestion {
    Json prompt = nullptr;
    bool before_commissions = false;
};

// The accounts the file's rows name for themselves (any but the import's own account), by id, with the
// number of trades going to each and whether the commit makes it: the review says so beforehand.
Result<Json> file_accounts(Database& db, std::span<const Trade> trades, std::span<const Trade> stored,
                           const std::string& account) {
    std::map<std::string, std::int64_t> counts;
    for (const Trade& t : trades)
        if (!t.account.empty() && t.account != account) ++counts[t.account];
    Json list = Json::array();
    for (const auto& [id, n] : counts) {
        bool known = std::any_of(stored.begin(), stored.end(), [&](const Trade& s) { return s.account == id; });
        if (!known) {
            QM_TRY_ASSIGN(exists, account_exists(db, id));
            known = exists;
        }
        Json entry = Json::object();
        entry["id"] = id;
        entry["trades"] = n;
        entry["isNew"] = !known;
        list.push_back(std::move(entry));
    }
    return list;
}

// Files that state their own costs (all of which read), or accounts that skip them, only say the
// trades are before commissions; otherwise the trades whose commission nothing gives ask for rates:
// those of the import account that the file leaves unknown, and those of other accounts that neither
// the file nor their account's own rates price.
CommissionQuestion commission_question(std::span<const Trade> trades, const std::string& account,
                                       const ReaderChoice& reader, const std::vector<std::string>& headers,
                                       const CostsByAccount& costs, const PreviewOptions& options,
                                       std::span<const std::uint64_t> unread_cost_rows) {
    // Answered rates override an account's earlier skip here, as they do the import account's.
    auto skipped = [&](const std::string& id) {
        if (options.skip_commissions || options.commissions) return options.skip_commissions;
        auto found = costs.find(id.empty() ? account : id);
        return found != costs.end() && found->second.priced.skipped;
    };
    std::vector<const Trade*> asked;
    bool uncosted = false, all_skipped = true;
    for (const auto& t : trades) {
        if (!question_covers(t, account, costs)) continue;
        asked.push_back(&t);
        if (!t.pnl_source.ends_with(":none")) continue;
        uncosted = true;
        all_skipped = all_skipped && skipped(t.account);
    }
    const bool own_costs = !reader.format_path && unread_cost_rows.empty() &&
                           (find_header_by_names(headers, {"Commission"}) || member(reader.mapping, "fees").is_number() ||
                            member(reader.mapping, "netPnl").is_number());
    // Without uncosted trades, the import account's own choice decides.
    const bool skip = uncosted ? all_skipped : skipped(account);
    CommissionQuestion question;
    if (own_costs || skip) question.before_commissions = uncosted;
    else if (uncosted || options.commissions)
        question.prompt = commission_prompt(asked, costs.at(account).priced, unread_cost_rows);
    return question;
}

// Completes the warning of each cost cell a broker layout could not read with where the trade's
// commission then comes from: the rates of the account the row goes to, when they have one for its
// symbol; otherwise nowhere, and the cell is left out.
Status complete_unread_cost_warnings(Database& db, RowLog& log, const std::string& account, CostsByAccount& costs,
                                     const CommissionAnswer& answer) {
    for (const UnreadCost& cost : log.layout_costs) {
        QM_TRY_ASSIGN(row_costs,
                      costs_of_account(db, costs, account, cost.account.empty() ? account : cost.account, answer));
        const bool rated = commission_rate_for_symbol(row_costs->priced, cost.symbol).has_value();
        log.warnings[cost.warning] += rated ? "; the commission comes from the account's commission rates" : "; left out";
    }
    return {};
}

// ---- build the reply ----

Json format_object(const StatementParser& format, double confidence, bool with_beta) {
    Json object = Json::object();
    object["id"] = format.id();
    object["name"] = format.name();
    object["confidence"] = finite_or_null(confidence);
    if (with_beta) object["beta"] = format.beta();
    return object;
}

// The format that read the file, or the one suggested when it was not used.
std::pair<Json, Json> detected_and_suggestion(const ReaderChoice& reader) {
    const FormatMatch& detection = reader.detection;
    if (reader.chosen) {
        double confidence = reader.named_by_mapping ? 1.0 : detection.parser ? score_number(detection.score) : 0.0;
        return {format_object(*reader.chosen, confidence, true), nullptr};
    }
    if (detection.parser && detection.score >= 0.5f &&
        (reader.manual || detection.score < 0.8f || detection.ambiguous))
        return {nullptr, format_object(*detection.parser, score_number(detection.score), false)};
    return {nullptr, nullptr};
}

Json summary_object(std::size_t trades, const SkipReasons& reasons, std::size_t exact) {
    Json skipped = Json::array();
    for (const auto& [reason, n] : reasons.reasons) {
        Json item = Json::object();
        item["reason"] = reason;
        item["count"] = n;
        skipped.push_back(std::move(item));
    }
    Json summary = Json::object();
    summary["trades"] = trades;
    summary["skipped"] = std::move(skipped);
    summary["duplicates"] = exact;
    return summary;
}

const char* date_order_text(DateOrder order) { return order == DateOrder::DayFirst ? "dmy" : "mdy"; }

// The reply in three parts: the members before `trades`, the trades with their duplicate marks, and
// the members after, so that the trades can be written out one at a time.
struct PreviewParts {
    Json head = Json::object();
    std::vector<Trade> trades;
    std::vector<TradePairings> pairings;  // of trades built from fills, one per trade
    std::vector<DuplicateMark> marks;
    Json tail = Json::object();
    std::string preview_id;
    std::optional<KeptPreview> kept;  // the build for the commit, its pairings still in `pairings`
};

// A stored preview that is removed again when the preview that stored it fails before it answers:
// the user gets the error, and no copy of the file is left behind for a day.
class StoredPreview {
public:
    StoredPreview(Database& db, std::string id) : db_(db), id_(std::move(id)) {}
    StoredPreview(const StoredPreview&) = delete;
    StoredPreview& operator=(const StoredPreview&) = delete;
    ~StoredPreview() {
        if (!kept_) (void)delete_stored_previews(db_, "DELETE FROM import_previews WHERE id=?1", {id_});
    }
    // The preview answers: its stored copy stays for the commit.
    std::string keep() {
        kept_ = true;
        return id_;
    }

private:
    Database& db_;
    std::string id_;
    bool kept_ = false;
};

// Keeps the build for the commit once the reply no longer needs the trades: they and their fill
// pairings (unchanged by pricing) move over to the kept build, for the commit to set back and price.
Status keep_for_commit(Database& db, PreviewParts& parts) {
    if (!parts.kept) return {};
    parts.kept->build.trades = std::move(parts.trades);
    parts.kept->build.pairings = std::move(parts.pairings);
    return keep_preview(db, parts.preview_id, std::move(*parts.kept));
}

Result<PreviewParts> build_preview(Database& db, std::string csv_text, const std::optional<Json>& sent_mapping,
                                   const PreviewOptions& options) {
    // A zone text longer than any zone's name is refused before the file is read.
    if (options.timezone && options.timezone->size() > LONGEST_ZONE_TEXT) QM_TRY(parse_file_zone(*options.timezone));
    if (options.commissions) QM_TRY(check_commission_rates(*options.commissions));
    QM_TRY_ASSIGN(file, read_file_table(std::move(csv_text)));
    QM_TRY_ASSIGN(settings, load_settings(db));
    const Json saved_mapping = saved_import_mapping(settings, file.table.headers);
    QM_TRY_ASSIGN(reader, choose_reader(file.table, sent_mapping, saved_mapping));
    QM_TRY_ASSIGN(rows, read_rows(file.table, reader));
    // The rows and the text are read; their memory serves the steps that follow on a large file.
    const bool looks_like_mt5 = looks_like_metatrader(file.table.headers, file.block());
    std::vector<StatementRow>().swap(file.table.rows);
    std::string().swap(file.text);

    QM_TRY_ASSIGN(account, preview_account(db, options.account_id));
    QM_TRY_ASSIGN(zone, preview_zone(db, settings, reader, options.timezone, account));
    // The dialog's answer lies over the import account's costs, and fills the gaps of the other
    // accounts the file's trades go to; nothing of it is stored.
    CommissionAnswer answer;
    if (options.commissions) answer.rates = resolve_commission_rates(AccountCosts{}, *options.commissions);
    answer.skip = options.skip_commissions;
    CostsByAccount costs;
    QM_TRY(costs_of_account(db, costs, account, account, answer));

    // The stored preview is written out first, from the rows as read: the build may then take the
    // fills over instead of copying them, and a trade file's rows need no copy kept from pricing.
    Staged staged;
    staged.trades = std::move(rows.trades);
    staged.fills = std::move(rows.fills);
    staged.mapping = reader.mapping;
    staged.headers = file.table.headers;
    staged.broker = reader.format_path ? std::string(reader.chosen->id()) : std::string();
    staged.broker_zone = zone.text;
    staged.zone_fixed = zone.fixed;
    // A file too large to store is refused from the size of that text, before the text is built.
    const std::size_t payload_size = staged_text_size(staged);
    QM_TRY(check_staged_size(db, payload_size));
    QM_TRY_ASSIGN(payload, serialize_staged(staged, payload_size));
    rows.trades = std::move(staged.trades);
    rows.fills = std::move(staged.fills);
    // Stored at once and its text let go: on a large file the build that follows is the preview's
    // largest step, and it no longer holds a copy of the whole file beside it.
    QM_TRY_ASSIGN(stored_id, store_staged_payload(db, payload));
    std::string().swap(payload);
    StoredPreview stored_preview(db, std::move(stored_id));

    // A fill file's build is kept for the commit when the stored row reads back to the same fills.
    const bool keep_build = reader.fill_level && !rows.fills.empty() && fills_read_back_unchanged(rows.fills) &&
                            std::all_of(file.table.headers.begin(), file.table.headers.end(),
                                        [](const std::string& h) { return is_valid_utf8(h); });
    const bool needs_account =
        std::any_of(rows.fills.begin(), rows.fills.end(), [](const Fill& f) { return f.account.empty(); });
    FillOutcome from_fills;
    if (reader.fill_level) {
        QM_TRY_ASSIGN(built, build_preview_trades(db, rows, reader, account, keep_build));
        from_fills = std::move(built);
    }
    QM_TRY(price_and_convert(db, rows.trades, account, zone.zone, reader.fill_level, costs, answer, rows.pairings));
    QM_TRY(complete_unread_cost_warnings(db, rows.log, account, costs, answer));
    const std::size_t review_count = add_review_warnings(rows, rows.log);
    CommissionQuestion commission = commission_question(rows.trades, account, reader, file.table.headers, costs,
                                                        options, rows.log.unread_cost_rows);

    // The marks read no stored fills: they stay as text, unparsed.
    QM_TRY_ASSIGN(stored, select_trades_with_fills_text(db));
    const auto marks = index_existing_trades(rows.trades, stored.trades, account);
    QM_TRY_ASSIGN(named_accounts, file_accounts(db, rows.trades, stored.trades, account));
    Json broker_total = nullptr, total_matches = nullptr;
    if (reader.format_path && reader.parsed->broker_total) {
        broker_total = finite_or_null(*reader.parsed->broker_total);
        total_matches = check_broker_total(rows.trades, *reader.parsed->broker_total, rows.log.warnings);
    }
    if (rows.reasons.reasons.empty() && rows.log.skipped > 0)
        rows.reasons.reasons.emplace_back("Could not be read", rows.log.skipped);
    const auto exact = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), DuplicateMark::Exact));
    const auto possible = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), DuplicateMark::Possible));

    const std::string preview_id = stored_preview.keep();
    PreviewParts parts;
    parts.preview_id = preview_id;
    if (from_fills.kept) {
        KeptPreview& kept = parts.kept.emplace();
        kept.staged.mapping = staged.mapping;
        kept.staged.headers = staged.headers;
        kept.staged.broker = staged.broker;
        kept.staged.broker_zone = staged.broker_zone;
        kept.staged.zone_fixed = staged.zone_fixed;
        kept.build = std::move(*from_fills.kept);
        kept.built = std::move(from_fills.built);
        kept.account = account;
        kept.needs_account = needs_account;
    }
    Json& reply = parts.head;
    reply["savedMapping"] = saved_mapping;
    reply["mappingComplete"] = reader.format_path || mapping_complete(reader.mapping, reader.fill_level);
    reply["detectedMt5"] = looks_like_mt5;
    reply["previewId"] = preview_id;
    reply["headers"] = file.table.headers;
    reply["rowCount"] = rows.trades.size();
    reply["delimiter"] = std::string(1, file.delimiter);
    reply["autoMap"] = reader.mapping;
    auto [detected, suggestion] = detected_and_suggestion(reader);
    Json summary = summary_object(rows.trades.size(), rows.reasons, exact);
    parts.trades = std::move(rows.trades);
    parts.pairings = std::move(rows.pairings);
    parts.marks = marks;
    Json& rest = parts.tail;
    rest["warnings"] = std::move(rows.log.warnings);
    rest["skipped"] = rows.log.skipped;
    rest["duplicateCount"] = exact;
    rest["possibleDuplicateCount"] = possible;
    rest["reviewCount"] = review_count;
    rest["format"] = reader.format_path ? Json(reader.chosen->name()) : Json(nullptr);
    rest["notes"] = std::move(from_fills.notes);
    rest["dateQuestion"] = reader.date_question ? Json(*reader.date_question) : Json(nullptr);
    rest["dateOrder"] = reader.date_order ? Json(date_order_text(*reader.date_order)) : Json(nullptr);
    rest["commissionPrompt"] = std::move(commission.prompt);
    rest["beforeCommissions"] = commission.before_commissions;
    rest["fillLevel"] = reader.fill_level;
    rest["openPositions"] = std::move(from_fills.open_positions);
    rest["detected"] = std::move(detected);
    rest["suggestion"] = std::move(suggestion);
    rest["summary"] = std::move(summary);
    rest["brokerTotal"] = std::move(broker_total);
    rest["totalMatches"] = std::move(total_matches);
    rest["timezoneQuestion"] = std::move(zone.question);
    rest["fileTimezone"] = zone.text.empty() ? Json(nullptr) : Json(zone.text);
    rest["fileAccounts"] = std::move(named_accounts);
    return parts;
}

}  // namespace

Result<Json> import_preview(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                            const PreviewOptions& options) {
    QM_TRY_ASSIGN(parts, build_preview(db, std::string(csv_text), mapping, options));
    Json reply = std::move(parts.head);
    // Room for every member up front: growing an object copies its members (their keys are const),
    // and one of them is the whole list of trades.
    auto& members = reply.get_ref<Json::object_t&>();
    members.reserve(members.size() + 1 + parts.tail.size());
    reply["trades"] = mark_duplicates(parts.trades, parts.marks);
    auto& rows = reply["trades"];
    for (std::size_t i = 0; i < parts.pairings.size(); ++i) {
        QM_TRY_ASSIGN(pairings, parse_json(parts.pairings[i].text));
        rows[i]["fills"] = std::move(pairings);
    }
    for (auto& [key, value] : parts.tail.get_ref<Json::object_t&>()) reply[key] = std::move(value);
    QM_TRY(keep_for_commit(db, parts));
    return reply;
}

Result<std::string> import_preview_text(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                                        const PreviewOptions& options) {
    return import_preview_text_taking(db, std::string(csv_text), mapping, options);
}

Result<std::string> import_preview_text_taking(Database& db, std::string csv_text, const std::optional<Json>& mapping,
                                               const PreviewOptions& options) {
    QM_TRY_ASSIGN(parts, build_preview(db, std::move(csv_text), mapping, options));
    // The compact text of {head..., "trades": [...], tail...}: both outer objects have members, so
    // their texts join at the braces; each trade row is made, written and dropped in turn.
    std::string text = dump_json(parts.head);
    std::string tail = dump_json(parts.tail);
    // Sized for the rows at about what a trade with its fills takes, so the text seldom moves.
    text.reserve(text.size() + tail.size() + 16 + parts.trades.size() * 1280);
    advise_large_buffer(text.data(), text.capacity());
    text.pop_back();
    text += ",\"trades\":[";
    for (std::size_t i = 0; i < parts.trades.size(); ++i) {
        if (i) text.push_back(',');
        append_duplicate_row(text, parts.trades[i], parts.marks[i],
                             i < parts.pairings.size() ? std::string_view(parts.pairings[i].text) : std::string_view());
    }
    text += "],";
    text += std::string_view(tail).substr(1);
    QM_TRY(keep_for_commit(db, parts));
    return text;
}

}  // namespace quillmark
