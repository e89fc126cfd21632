#pragma once
// A journal of 60 trades on three accounts over two months, with the values a reader or writer can
// get wrong: numbers that are not finite, -0, very large and whole-valued floats; text with quotes,
// control characters, invalid UTF-8 and characters outside the BMP; unresolved P&L, unreadable dates,
// fills stored in and out of the written form; strategies, journal days and mistakes. For tests that
// compare two roads to the same reply.
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quillmark/json.h"
#include "trades_fixture.h"

namespace quillmark::testing {

inline const double INF = std::numeric_limits<double>::infinity();

struct OddJournal {
    TradeDb store;
    OddJournal() {
        const char* symbols[] = {"ES", "NQ", "caf\xC3\xA9 \xF0\x9F\x98\x80", "q\"uote\\", "CL\n\t\x01"};
        const char* sides[] = {"Long", "SELL ", "buy", "??", "Short"};
        const char* setups[] = {"Breakout", " Breakout ", "", "Fade", "bad \xC3 byte", "</script>"};
        const char* mindsets[] = {"calm", "tilted", "", "weird"};
        const std::optional<double> nets[] = {100.0, -40.0, 0.0, -0.0, 1e21, 12.345678901234567, -1e-7,
                                              std::nullopt, INF, 2.5, -250.0, 7.0};
        EXPECT_TRUE(store.db().execute_batch("BEGIN"));  // one commit: the journal is built quickly
        for (int i = 0; i < 60; ++i) {
            const std::string time = fmt::format("2026-{:02}-{:02} {:02}:{:02}:00", 2 + i / 28, 1 + i % 28,
                                                 8 + i % 9, (i * 7) % 60);
            Trade t;
            t.date = t.entry_time = time;
            t.account = i % 3 == 0 ? "A" : i % 3 == 1 ? "B" : "acc \"C\"";
            t.symbol = symbols[i % 5];
            t.side = sides[i % 5];
            t.net_pnl = nets[i % 12];
            t.setup = setups[i % 6];
            t.mindset = mindsets[i % 4];
            t.plan_followed = i % 3 ? "yes" : "partly";
            t.emotional_state = i % 4 == 1 ? "FOMO" : i % 4 == 2 ? "Calm" : "";
            t.entry_quality = double(i % 6);
            if (i % 5 != 4) t.risk_followed = i % 2 == 0;
            t.qty = i % 7 ? std::optional<double>(1.0 + i % 4) : std::nullopt;
            t.entry = 4000.25 + i;
            t.exit = i % 11 ? std::optional<double>(4001.125 + i) : std::nullopt;
            t.initial_stop = i % 4 ? std::optional<double>(3990.0 + i) : std::nullopt;
            t.target = i % 6 ? std::optional<double>(4020.5) : std::nullopt;
            t.mistakes = i % 3 == 0 ? std::vector<std::string>{"moved-stop", "own-tag"} : std::vector<std::string>{};
            t.confluences = i % 2 ? std::vector<std::string>{"Trend", "Level \"x\""} : std::vector<std::string>{};
            t.notes = i % 4 == 0 ? "line\nbreak \"quoted\" \\ back \x1f" : "";
            t.thesis = i % 5 == 0 ? "" : "Mine";
            t.entry_thesis = "Entry \xE2\x80\x94 idea";
            t.multiplier = 50.0;
            t.fees = i % 8 ? std::optional<double>(4.5) : std::nullopt;
            t.outcome_override = i % 13 == 0 ? std::optional<std::string>("breakeven") : std::nullopt;
            if (i == 7) t.entry_time = t.date = "not a date";
            if (i == 8) t.entry_time = "";
            if (i == 9) t.pnl_source = "manual-net";
            t.fills = Json::parse(R"([{"openFillId":"F1","closeFillId":"F2","qty":1.0,"entry":4000.25,"exit":4001.0}])");
            store.add(t);
        }
        // Fills stored in other forms: not the written form, a bare number, whole floats.
        EXPECT_TRUE(store.db().execute("UPDATE trades SET fills='[1, 2]' WHERE row_index % 7 = 1"));
        EXPECT_TRUE(store.db().execute("UPDATE trades SET fills='1E+20' WHERE row_index % 7 = 2"));
        EXPECT_TRUE(store.db().execute("UPDATE trades SET fills='{\"a\":1.0,\"b\":[\"\\u00e9\"]}' WHERE row_index % 7 = 3"));
        EXPECT_TRUE(store.db().execute("UPDATE trades SET fills=NULL WHERE row_index % 7 = 4"));
        EXPECT_TRUE(store.db().execute_batch(R"SQL(
INSERT INTO accounts(account_id,name,created) VALUES ('A','Alpha "1"','2026-01-01T00:00:00+00:00');
INSERT INTO account_balances VALUES ('A',50000,'2026-01-01T00:00:00+00:00'),('B',1e21,'2026-01-01T00:00:00+00:00'),
  ('acc "C"',0.1,'2026-01-01T00:00:00+00:00');
INSERT INTO strategies(name,lookup_name,description,confluences,color,created) VALUES
  ('Breakout','breakout','Range \"breaks\"','["Trend","Level \"x\""]','#30d158','2026-01-01T00:00:00+00:00'),
  ('Fade','fade','','["Trend"]','','2026-01-01T00:00:00+00:00');
INSERT INTO journal(date,daily_notes,emotional_state) VALUES ('2026-02-03',' Calm  day ','Calm'),
  ('2026-03-01','caf\u00e9','');
)SQL"));
        store.set_setting("tradingDayStart", "\"18:00\"");
        EXPECT_TRUE(store.db().execute_batch("COMMIT"));
    }
};

}  // namespace quillmark::testing
