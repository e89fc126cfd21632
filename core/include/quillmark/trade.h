#pragma once
// The trade record: one round-trip trade, one row of table `trades`, and the column table that
// every read and write of trades walks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/error.h"
#include "quillmark/json.h"

namespace quillmark {

enum class TradeOutcome { Win, Breakeven, Loss };

// "win", "breakeven" or "loss".
std::string_view outcome_text(TradeOutcome outcome);

// How a stored column converts: Boolean is an integer column read as a boolean, Json a column of
// JSON text; Text and Real convert by the type of the value alone.
enum class ColumnKind { Text, Real, Boolean, Json };

struct TradeColumn {
    std::string_view json_key;
    std::string_view sql_column;
    ColumnKind kind;
};

// The 45 stored fields of a trade, in the column order of table `trades`.
inline constexpr std::array<TradeColumn, 45> TRADE_COLUMNS{{
    {"date", "date_time", ColumnKind::Text},
    {"symbol", "symbol", ColumnKind::Text},
    {"side", "side", ColumnKind::Text},
    {"qty", "quantity", ColumnKind::Real},
    {"entry", "entry_price", ColumnKind::Real},
    {"exit", "exit_price", ColumnKind::Real},
    {"fees", "fees", ColumnKind::Real},
    {"netPnl", "net_pnl", ColumnKind::Real},
    {"setup", "setup", ColumnKind::Text},
    {"notes", "notes", ColumnKind::Text},
    {"emotionalState", "emotional_state", ColumnKind::Text},
    {"thesis", "thesis", ColumnKind::Text},
    {"entryThesis", "entry_thesis", ColumnKind::Text},
    {"exitThesis", "exit_thesis", ColumnKind::Text},
    {"execution", "execution", ColumnKind::Text},
    {"entryQuality", "entry_quality", ColumnKind::Real},
    {"exitQuality", "exit_quality", ColumnKind::Real},
    {"riskFollowed", "risk_followed", ColumnKind::Boolean},
    {"confluences", "confluences", ColumnKind::Json},
    {"tradeId", "trade_id", ColumnKind::Text},
    {"importBatch", "import_batch", ColumnKind::Text},
    {"account", "account_id", ColumnKind::Text},
    {"entryTime", "entry_time", ColumnKind::Text},
    {"exitTime", "exit_time", ColumnKind::Text},
    {"symbolRaw", "symbol_raw", ColumnKind::Text},
    {"multiplier", "multiplier", ColumnKind::Real},
    {"currency", "currency", ColumnKind::Text},
    {"grossPnl", "gross_pnl", ColumnKind::Real},
    {"commission", "commission", ColumnKind::Real},
    {"swap", "swap", ColumnKind::Real},
    {"ticket", "ticket", ColumnKind::Text},
    {"session", "session", ColumnKind::Text},
    {"flags", "flags", ColumnKind::Json},
    {"pnlSource", "pnl_source", ColumnKind::Text},
    {"fills", "fills", ColumnKind::Json},
    {"screenshot", "screenshot", ColumnKind::Text},
    {"planFollowed", "plan_followed", ColumnKind::Text},
    {"mistakes", "mistakes", ColumnKind::Json},
    {"mindset", "mindset", ColumnKind::Text},
    {"initialStop", "initial_stop", ColumnKind::Real},
    {"target", "target", ColumnKind::Real},
    {"exitReason", "exit_reason", ColumnKind::Text},
    {"context", "context", ColumnKind::Json},
    {"outcomeOverride", "outcome_override", ColumnKind::Text},
    {"setupGrade", "setup_grade", ColumnKind::Text},
}};

// "TEXT", "REAL", "BOOLEAN" or "JSON".
std::string_view column_kind_text(ColumnKind kind);

// One round-trip trade. Members after `row_index` follow TRADE_COLUMNS; text members are never
// null (absent is ""), optional numbers are absent when unknown.
struct Trade {
    std::int64_t row_index = 0;  // `row_index` of table `trades`; 0 until stored
    std::string date;
    std::string symbol;
    std::string side;
    std::optional<double> qty;
    std::optional<double> entry;
    std::optional<double> exit;
    std::optional<double> fees;
    std::optional<double> net_pnl;
    std::string setup;
    std::string notes;
    std::string emotional_state;
    std::string thesis;
    std::string entry_thesis;
    std::string exit_thesis;
    std::string execution;
    double entry_quality = 0.0;
    double exit_quality = 0.0;
    std::optional<bool> risk_followed;
    std::vector<std::string> confluences;
    std::string trade_id;
    std::string import_batch;
    std::string account;
    std::string entry_time;
    std::string exit_time;
    std::string symbol_raw;
    std::optional<double> multiplier;
    std::string currency;
    std::optional<double> gross_pnl;
    std::optional<double> commission;
    std::optional<double> swap;
    std::string ticket;
    std::string session;
    std::vector<std::string> flags;
    std::string pnl_source;
    Json fills;  // the fill pairings, any JSON value; null when none
    std::string screenshot;
    std::string plan_followed;
    std::vector<std::string> mistakes;
    std::string mindset;
    std::optional<double> initial_stop;
    std::optional<double> target;
    std::string exit_reason;
    std::vector<std::string> context;
    std::optional<std::string> outcome_override;  // "breakeven", "not_breakeven" or none
    std::string setup_grade;

    // Derived by the loader, never stored or read from JSON.
    std::optional<TradeOutcome> outcome;
    std::string day;  // trading day "YYYY-MM-DD", or "" when not derived
    // trade_day_key's answer, kept by the loaders of trades read for replies (which never change
    // them), so the many groupings by day need not reach into the date texts; "" when not derived.
    std::string day_key;
    // The dollar amount of the trade's breakeven rule in cents; set only by the loader.
    std::optional<std::int64_t> breakeven_amount_cents;
};

// The trade as its JSON object: rowIndex, tradeId, the other stored fields, outcome, day (48 keys).
Json serialize_trade(const Trade& trade);
// A trade from a JSON object (or a positional array); a Json error on a wrong type or a doubled field.
Result<Trade> deserialize_trade(const Json& value);
// The field a JSON key names: a TRADE_COLUMNS index, ROW_INDEX_FIELD for `rowIndex`, or none when
// the key is ignored. "id" names `tradeId` and "lots" names `qty`; keys are case-sensitive.
inline constexpr std::size_t ROW_INDEX_FIELD = TRADE_COLUMNS.size();
std::optional<std::size_t> trade_field_from_key(std::string_view key);
// A JSON array of strings in order.
Json json_string_list(const std::vector<std::string>& texts);
// A deep copy (every member, derived ones included).
Trade clone_trade(const Trade& trade);

}  // namespace quillmark
