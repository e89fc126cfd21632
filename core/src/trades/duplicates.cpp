#include <algorithm>
#include <cmath>
#include <charconv>
#include <unordered_map>

#include "quillmark/duplicate_keys.h"
#include "quillmark/held_trades.h"
#include "quillmark/trades.h"

namespace quillmark {

namespace {

// Some statement formats write a ticket for rows that had no id ("topstepx:", "tradovate:0:0");
// such a ticket names no position and must not group trades. A ticket that starts with a
// format tag ("name:") counts only when some part after the tag is neither blank nor 0.
bool ticket_names_a_position(std::string_view ticket) {
    auto blank = [](std::string_view part) {
        return part.find_first_not_of(" \t\r\n") == std::string_view::npos;
    };
    if (blank(ticket)) return false;
    auto colon = ticket.find(':');
    bool tagged = colon != std::string_view::npos && colon > 0 &&
                  (std::isalpha(static_cast<unsigned char>(ticket[0])) != 0) &&
                  std::all_of(ticket.begin(), ticket.begin() + static_cast<std::ptrdiff_t>(colon),
                              [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; });
    if (!tagged) return true;
    std::string_view rest = ticket.substr(colon + 1);
    while (true) {
        auto next = rest.find(':');
        std::string_view part = rest.substr(0, next);
        bool zero = !part.empty() && part.find_first_not_of('0') == std::string_view::npos;
        if (!blank(part) && !zero) return true;
        if (next == std::string_view::npos) return false;
        rest.remove_prefix(next + 1);
    }
}

}  // namespace

std::vector<std::vector<std::int64_t>> find_duplicate_trades(std::vector<const Trade*> trades) {
    std::stable_sort(trades.begin(), trades.end(),
                     [](const Trade* a, const Trade* b) { return a->row_index < b->row_index; });
    std::vector<std::vector<std::int64_t>> groups;
    std::unordered_map<std::string, std::size_t> group_of_key;
    for (const Trade* trade : trades) {
        std::vector<std::string> keys;
        if (!trade->ticket.empty() && ticket_names_a_position(trade->ticket))
            keys.push_back("ticket:" + trade->account + ":" + trade->ticket);
        if (trade->entry) keys.push_back("sig:" + trade->account + ":" + trade_fingerprint(*trade));
        if (keys.empty()) continue;  // a group of one, dropped at the end
        std::optional<std::size_t> group;
        for (const auto& key : keys) {
            auto it = group_of_key.find(key);
            if (it != group_of_key.end()) {
                group = it->second;
                break;
            }
        }
        if (group) {
            groups[*group].push_back(trade->row_index);
        } else {
            group = groups.size();
            groups.push_back({trade->row_index});
        }
        for (auto& key : keys) group_of_key.try_emplace(std::move(key), *group);
    }
    std::erase_if(groups, [](const auto& g) { return g.size() < 2; });
    return groups;
}

Result<Json> duplicate_trades(Database& db, const std::optional<std::string>& account_id, HeldTrades* held) {
    // The trades the dashboard and the other readers hold serve here too: the Trades tab asks this
    // after every change, right after the dashboard read them.
    QM_TRY_ASSIGN(read, read_every_trade(db, held));
    std::vector<const Trade*> chosen;
    bool every_account = !account_id || *account_id == "all";
    for (const Trade& trade : read->read.trades)
        if (every_account || trade.account == *account_id) chosen.push_back(&trade);
    Json reply = Json::array();
    for (const auto& group : find_duplicate_trades(std::move(chosen))) reply.push_back(group);
    return reply;
}

}  // namespace quillmark
