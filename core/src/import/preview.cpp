// The import preview: the file's table, the statement format or column mapping that reads it, the
// trades it would add (built from fills where it lists fills), priced, converted and marked against
// the stored trades, stored under a new id for the commit.
#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "import/preview_steps.h"
#include "import/steps.h"
#include "quillmark/account_costs.h"
#include "quillmark/accounts.h"
#include "quillmark/import.h"
#include "quillmark/instruments.h"
#include "quillmark/settings.h"
#include "quillmark/text.h"
#include "quillmark/timezones.h"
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

std::string strip_byte_order_marks(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return trim_unicode(text);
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


bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

Json commission_prompt(std::span<const Trade* const> trades, const AccountCosts& rates) {
    Json roots = Json::array();
    std::vector<std::string> listed;
    bool has_other = false;
    for (const Trade* t : trades) {
        if (!ends_with(t->pnl_source, ":rate") && !ends_with(t->pnl_source, ":none")) continue;
        const std::string& symbol = t->symbol_raw.empty() ? t->symbol : t->symbol_raw;
        std::string root = instrument_unit(symbol) == "contract" ? symbol_root(symbol) : std::string();
        if (root.empty()) {
            has_other = true;
            continue;
        }
        if (std::find(listed.begin(), listed.end(), root) != listed.end()) continue;
        listed.push_back(root);
        auto rate = rates.per_root.find(root);
        roots.push_back(Json::array({root, rate != rates.per_root.end() ? finite_or_null(rate->second) : Json(nullptr)}));
    }
    Json prompt = Json::object();
    prompt["roots"] = std::move(roots);
    prompt["default"] = rates.per_contract ? finite_or_null(*rates.per_contract) : Json(nullptr);
    prompt["hasOther"] = has_other;
    return prompt;
}

Json format_object(const StatementParser& format, double confidence, bool with_beta) {
    Json object = Json::object();
    object["id"] = format.id();
    object["name"] = format.name();
    object["confidence"] = finite_or_null(confidence);
    if (with_beta) object["beta"] = format.beta();
    return object;
}

// The reply in three parts: the members before `trades`, the trades with their duplicate marks, and
// the members after, so that the trades can be written out one at a time.
struct PreviewParts {
    Json head = Json::object();
    std::vector<Trade> trades;
    std::vector<DuplicateMark> marks;
    Json tail = Json::object();
};

Result<PreviewParts> build_preview(Database& db, std::string_view csv_text, const std::optional<Json>& sent_mapping,
                                   const PreviewOptions& options) {
    if (csv_text.size() > CSV_TEXT_LIMIT) return validation_error("CSV exceeds the 50 MiB import limit");

    std::string prepared = strip_byte_order_marks(csv_text);
    std::string_view text = prepared;
    if (first_line(text).find_first_of(",;\t|") == std::string_view::npos) text = cut_to_table_block(text);
    const char delimiter = sniff_delimiter(first_line(text));
    QM_TRY_ASSIGN(table, read_statement_table(text, delimiter));

    QM_TRY_ASSIGN(settings, load_settings(db));
    Json saved_mapping = nullptr;
    if (auto m = settings.find("importMappings"); m != settings.end() && m->is_object())
        if (auto s = m->find(header_signature(table.headers)); s != m->end()) saved_mapping = *s;

    // Which mapping was sent: none, or a saved manual mapping standing in for it.
    Json sent = sent_mapping ? *sent_mapping : Json(nullptr);
    bool manual = false;
    if (sent.is_null()) {
        manual = member_true(saved_mapping, "manual");
        if (manual) sent = saved_mapping;
    } else {
        manual = member_true(sent, "manual");
    }

    const FormatMatch detection = detect_statement_format(table);
    const StatementParser* chosen = nullptr;
    bool named_by_mapping = false;
    if (!manual) {
        if (const Json* format = member_text(sent, "format")) {
            chosen = find_statement_format(format->get_ref<const std::string&>());
            named_by_mapping = chosen != nullptr;
        }
        if (!chosen && detection.parser && detection.score >= 0.8f && !detection.ambiguous) chosen = detection.parser;
    }
    std::optional<ParsedStatement> parsed;
    if (chosen) parsed = chosen->parse(table);
    const bool format_path = parsed && !std::holds_alternative<std::monostate>(parsed->rows);

    RowLog log;
    SkipReasons reasons;
    Json mapping;
    bool fill_level = false;
    std::optional<std::string> date_question;
    std::optional<DateOrder> date_order;
    if (format_path) {
        mapping = Json::object();
        mapping["format"] = chosen->id();
        fill_level = std::holds_alternative<std::vector<Fill>>(parsed->rows);
        if (fill_level && std::get<std::vector<Fill>>(parsed->rows).empty())
            return validation_error("No filled orders could be read from this file.");
    } else {
        mapping = sent.is_null() || (sent.is_object() && sent.empty()) || is_object_with_only(sent, {"manual", "format"})
                      ? auto_map_headers(table.headers)
                      : sent;
        if (manual && mapping.is_object()) mapping["manual"] = true;
        QM_TRY(validate_mapping(mapping, table.headers.size()));
        fill_level = member(mapping, "mode") == "fills";

        // The order asked for: the mapping's, else the saved mapping's.
        Json asked = member(mapping, "dateOrder");
        if (!asked.is_string()) asked = member(saved_mapping, "dateOrder");
        std::optional<DateOrder> requested = parse_date_order(asked);
        DateSample sample = detect_date_order(table.rows, date_sample_columns(mapping, table.headers));
        date_order = sample.decided ? sample.decided : requested;
        date_question = std::move(sample.question);
        if (date_order) mapping["dateOrder"] = *date_order == DateOrder::DayFirst ? "dmy" : "mdy";
    }
    if (parsed) {
        for (const auto& row : parsed->skipped) {
            log.warnings.push_back(fmt::format("{}: {}", row.row, row.reason));
            reasons.count(row.reason);
        }
        log.skipped = parsed->skipped.size();
        log.warnings.insert(log.warnings.end(), parsed->warnings.begin(), parsed->warnings.end());
    }

    const bool day_first = date_order == DateOrder::DayFirst;
    std::vector<Fill> fills;
    std::vector<Trade> trades;
    std::vector<std::string> labels;
    if (!format_path) {
        if (fill_level) {
            QM_TRY_ASSIGN(read, read_mapped_fills(table, mapping, day_first, log));
            fills = std::move(read);
        } else {
            trades = read_mapped_trades(table, mapping, day_first, log, labels);
        }
    } else if (fill_level) {
        fills = std::move(std::get<std::vector<Fill>>(parsed->rows));
    } else {
        trades = std::move(std::get<std::vector<Trade>>(parsed->rows));
        for (std::size_t i = 1; i <= trades.size(); ++i) labels.push_back(fmt::format("Trade {}", i));
    }
    if (trades.empty() && !fill_level) return validation_error("File must have at least a header row and one data row.");
    // The rows and the text are read; their memory serves the steps that follow on a large file.
    const bool looks_like_mt5 = looks_like_metatrader(table.headers, text);
    std::vector<StatementRow>().swap(table.rows);
    std::string().swap(prepared);
    text = {};

    // The account the import goes to.
    std::string account;
    if (options.account_id) {
        std::string id = trim_unicode(*options.account_id);
        if (!id.empty() && id != "all") account = std::move(id);
    }
    if (account.empty()) {
        QM_TRY_ASSIGN(first, read_first_account(db));
        if (first && first->contains("id") && (*first)["id"].is_string()) account = (*first)["id"].get<std::string>();
    }

    // The zone the file's times are read in.
    FileZone zone;
    std::string zone_text;
    bool zone_fixed = false;
    Json timezone_question = nullptr;
    if (format_path && parsed->zone.kind == StatementZone::Kind::Fixed) {
        QM_TRY_ASSIGN(z, parse_file_zone(parsed->zone.name));
        zone = std::move(z);
        zone_fixed = true;
        zone_text = parsed->zone.name;
    } else if (format_path && parsed->zone.kind == StatementZone::Kind::BrokerDefault) {
        std::optional<std::string> saved_zone;
        if (auto zones = settings.find("importTimezones"); zones != settings.end() && zones->is_object())
            if (auto z = zones->find(std::string(chosen->id())); z != zones->end() && z->is_string())
                saved_zone = z->get<std::string>();
        if (options.timezone) zone_text = *options.timezone;
        else if (saved_zone) zone_text = *saved_zone;
        else {
            zone_text = parsed->zone.name;
            timezone_question = Json::object();
            timezone_question["broker"] = chosen->name();
            timezone_question["default"] = parsed->zone.name;
        }
        QM_TRY_ASSIGN(z, parse_file_zone(zone_text));
        zone = std::move(z);
    } else if (options.timezone) {
        QM_TRY_ASSIGN(z, parse_file_zone(*options.timezone));
        zone = std::move(z);
    } else {
        QM_TRY_ASSIGN(zones, read_account_timezones(db));
        auto stored = zones.find(account);
        auto z = parse_file_zone(stored != zones.end() ? stored->second : "");
        if (z) zone = std::move(*z);
    }

    // The import account's costs, with the rates and the skip choice of the dialog laid over them.
    std::unordered_map<std::string, AccountCosts> costs;
    QM_TRY_ASSIGN(import_costs, load_account_costs(db, account));
    if (options.commissions) import_costs = resolve_commission_rates(import_costs, *options.commissions);
    if (options.skip_commissions) import_costs.skipped = true;
    costs.emplace(account, import_costs);

    std::vector<std::string> notes;
    Json open_positions = Json::array();
    if (fill_level) {
        QM_TRY_ASSIGN(build, build_trades_from_fills(db, fills, account));
        trades = std::move(build.trades);
        complete_fill_trades(mapping, trades, fills);
        labels.clear();
        for (std::size_t i = 1; i <= trades.size(); ++i) labels.push_back(fmt::format("Trade {}", i));
        for (auto& warning : build.warnings) {
            if (format_path && warning.find(BEFORE_FILE) != std::string::npos) {
                reasons.count(BEFORE_RANGE);
                ++log.skipped;
                log.warnings.push_back(fmt::format("{}: {}", warning.substr(0, warning.find(':')), BEFORE_RANGE));
            } else {
                log.warnings.push_back(std::move(warning));
            }
        }
        notes = fill_notes(build.skipped, build.carried_groups, build.open_positions);
        open_positions = open_position_objects(build.open_positions);
    }

    std::vector<Trade> staged_trades;
    if (!fill_level) staged_trades = trades;  // the commit prices and converts them with its own answers
    for (auto& trade : trades) {
        const std::string& trade_account = trade.account.empty() ? account : trade.account;
        auto found = costs.find(trade_account);
        if (found == costs.end()) {
            QM_TRY_ASSIGN(loaded, load_account_costs(db, trade_account));
            found = costs.emplace(trade_account, std::move(loaded)).first;
        }
        trade_pnl_source(trade, found->second, fill_level);
        convert_trade_times(trade, zone);
    }

    std::size_t review_count = 0;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        if (trades[i].flags.empty()) continue;
        ++review_count;
        std::string flags;
        for (const auto& f : trades[i].flags) flags += (flags.empty() ? "" : ", ") + f;
        log.warnings.push_back(fmt::format("{}: review — {}", labels[i], flags));
    }

    // Commission questions.
    std::vector<const Trade*> account_trades;
    for (const auto& t : trades)
        if (t.account.empty() || t.account == account) account_trades.push_back(&t);
    const bool uncosted = std::any_of(account_trades.begin(), account_trades.end(),
                                      [](const Trade* t) { return ends_with(t->pnl_source, ":none"); });
    const bool own_costs = !format_path && (find_header_by_names(table.headers, {"Commission"}) ||
                                            member(mapping, "fees").is_number() || member(mapping, "netPnl").is_number());
    Json prompt = nullptr;
    bool before_commissions = false;
    if (own_costs || import_costs.skipped) {
        before_commissions = uncosted;
    } else if (uncosted || options.commissions) {
        prompt = commission_prompt(account_trades, import_costs);
    }

    QM_TRY_ASSIGN(stored, load_trades(db));
    const auto marks = index_existing_trades(trades, stored);

    Json broker_total = nullptr, total_matches = nullptr;
    if (format_path && parsed->broker_total) {
        broker_total = finite_or_null(*parsed->broker_total);
        total_matches = check_broker_total(trades, *parsed->broker_total, log.warnings);
    }
    if (reasons.reasons.empty() && log.skipped > 0) reasons.reasons.emplace_back("Could not be read", log.skipped);

    const auto exact = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), DuplicateMark::Exact));
    const auto possible = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), DuplicateMark::Possible));
    Json skipped = Json::array();
    for (const auto& [reason, n] : reasons.reasons) {
        Json item = Json::object();
        item["reason"] = reason;
        item["count"] = n;
        skipped.push_back(std::move(item));
    }
    Json summary = Json::object();
    summary["trades"] = trades.size();
    summary["skipped"] = std::move(skipped);
    summary["duplicates"] = exact;

    Json detected = nullptr, suggestion = nullptr;
    if (chosen) {
        double confidence = named_by_mapping ? 1.0 : detection.parser ? score_number(detection.score) : 0.0;
        detected = format_object(*chosen, confidence, true);
    } else if (detection.parser && detection.score >= 0.5f &&
               (manual || detection.score < 0.8f || detection.ambiguous)) {
        suggestion = format_object(*detection.parser, score_number(detection.score), false);
    }

    Staged staged;
    staged.trades = std::move(staged_trades);
    staged.fills = std::move(fills);
    staged.mapping = mapping;
    staged.headers = table.headers;
    staged.broker = format_path ? std::string(chosen->id()) : std::string();
    staged.broker_zone = zone_text;
    staged.zone_fixed = zone_fixed;
    QM_TRY_ASSIGN(preview_id, store_staged(db, staged));

    PreviewParts parts;
    Json& reply = parts.head;
    reply["savedMapping"] = saved_mapping;
    reply["mappingComplete"] = format_path || mapping_complete(mapping, fill_level);
    reply["detectedMt5"] = looks_like_mt5;
    reply["previewId"] = preview_id;
    reply["headers"] = table.headers;
    reply["rowCount"] = trades.size();
    reply["delimiter"] = std::string(1, delimiter);
    reply["autoMap"] = mapping;
    parts.trades = std::move(trades);
    parts.marks = marks;
    Json& rest = parts.tail;
    rest["warnings"] = std::move(log.warnings);
    rest["skipped"] = log.skipped;
    rest["duplicateCount"] = exact;
    rest["possibleDuplicateCount"] = possible;
    rest["reviewCount"] = review_count;
    rest["format"] = format_path ? Json(chosen->name()) : Json(nullptr);
    rest["notes"] = std::move(notes);
    rest["dateQuestion"] = date_question ? Json(*date_question) : Json(nullptr);
    rest["dateOrder"] = date_order ? Json(*date_order == DateOrder::DayFirst ? "dmy" : "mdy") : Json(nullptr);
    rest["commissionPrompt"] = std::move(prompt);
    rest["beforeCommissions"] = before_commissions;
    rest["fillLevel"] = fill_level;
    rest["openPositions"] = std::move(open_positions);
    rest["detected"] = std::move(detected);
    rest["suggestion"] = std::move(suggestion);
    rest["summary"] = std::move(summary);
    rest["brokerTotal"] = std::move(broker_total);
    rest["totalMatches"] = std::move(total_matches);
    rest["timezoneQuestion"] = std::move(timezone_question);
    rest["fileTimezone"] = zone_text.empty() ? Json(nullptr) : Json(zone_text);
    return parts;
}

}  // namespace

Result<Json> import_preview(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                            const PreviewOptions& options) {
    QM_TRY_ASSIGN(parts, build_preview(db, csv_text, mapping, options));
    Json reply = std::move(parts.head);
    // Room for every member up front: growing an object copies its members (their keys are const),
    // and one of them is the whole list of trades.
    auto& members = reply.get_ref<Json::object_t&>();
    members.reserve(members.size() + 1 + parts.tail.size());
    reply["trades"] = mark_duplicates(parts.trades, parts.marks);
    for (auto& [key, value] : parts.tail.get_ref<Json::object_t&>()) reply[key] = std::move(value);
    return reply;
}

Result<std::string> import_preview_text(Database& db, std::string_view csv_text, const std::optional<Json>& mapping,
                                        const PreviewOptions& options) {
    QM_TRY_ASSIGN(parts, build_preview(db, csv_text, mapping, options));
    // The compact text of {head..., "trades": [...], tail...}: both outer objects have members, so
    // their texts join at the braces; each trade row is made, written and dropped in turn.
    std::string text = dump_json(parts.head);
    text.pop_back();
    text += ",\"trades\":[";
    for (std::size_t i = 0; i < parts.trades.size(); ++i) {
        if (i) text.push_back(',');
        text += dump_json(duplicate_row(parts.trades[i], parts.marks[i]));
    }
    text += "],";
    text += std::string_view(dump_json(parts.tail)).substr(1);
    return text;
}

}  // namespace quillmark
