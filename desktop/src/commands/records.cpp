/*
 * Turns JSON arguments into the typed records that the command handlers receive. The recap query
 * is read here member by member, while rules and commission rates go through their core readers.
 * Either way a failure comes back as plain text, so a core error is reduced to its message.
 */
#include "commands/records.h"

#include "quillmark/import.h"

namespace quillmark::desktop {

namespace {

// A whole number from 0 upwards.
std::expected<std::uint64_t, std::string> read_whole(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // The unsigned test must come first, as this one is true for unsigned numbers too. In parsed
    // JSON only negatives get this far: -5 gives "invalid value: integer `-5`, expected usize",
    // while 2.5 falls through to the kind mismatch.
    if (v.is_number_integer()) {
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected usize", v.get<std::int64_t>()));
    }
    return std::unexpected(kind_mismatch(v, "usize"));
}

std::expected<std::optional<std::string>, std::string> read_optional_text(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return ArgKind<std::string>::read(v, {});
}

}  // namespace

std::expected<RecapQuery, std::string> ArgKind<RecapQuery>::read(const Json& v, std::string_view) {
    if (!v.is_object()) return std::unexpected(kind_mismatch(v, "struct RecapQuery"));
    RecapQuery query;
    for (const auto& [key, member] : v.items()) {
        // A null clears either text, the same as leaving it out.
        if (key == "period" || key == "query") {
            auto text = read_optional_text(member);
            if (!text) return std::unexpected(std::move(text).error());
            (key == "period" ? query.period : query.query) = std::move(*text);
        } else if (key == "offset") {
            auto offset = read_whole(member);
            if (!offset) return std::unexpected(std::move(offset).error());
            query.offset = *offset;
        } else if (key == "limit") {
            // Null is handled before read_whole, which would refuse it as it does for offset.
            if (member.is_null()) {
                query.limit.reset();
                continue;
            }
            auto limit = read_whole(member);
            if (!limit) return std::unexpected(std::move(limit).error());
            query.limit = *limit;
        }
    }
    return query;
}

std::expected<Rule, std::string> ArgKind<Rule>::read(const Json& v, std::string_view) {
    auto rule = read_rule(v);
    if (!rule) return std::unexpected(rule.error().message());
    return std::move(*rule);
}

std::expected<CommissionRates, std::string> ArgKind<CommissionRates>::read(const Json& v, std::string_view) {
    auto rates = decode_commission_rates(v);
    if (!rates) return std::unexpected(rates.error().message());
    // A null never reaches here: an optional argument reads it as none.
    return rates->value_or(CommissionRates{});
}

}  // namespace quillmark::desktop
