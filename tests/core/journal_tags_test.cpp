/*
 * Checks journal tags from creation to deletion, through the store functions and through the
 * commands that answer in JSON. Tests put tags in with created or plain SQL, attach their ids to
 * trades, and read lists back through ids_of and trades through stored. Custom tags live in the
 * database, while built-in ones have fixed ids and can be hidden or archived but not renamed or
 * merged away. Refusals are tested together with the state they must leave unchanged, some with
 * SQL triggers that make a chosen write fail.
 */
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "journal/tag_store.h"
#include "quillmark/journal_tags.h"
#include "quillmark/trades.h"
#include "trades_fixture.h"

using namespace quillmark;
using quillmark::testing::TradeDb;
using quillmark::testing::sample_trade;

namespace {

// Flattens a list to one string, so that order and archived state compare in a single check. A
// space follows each id, with a star before it when the tag is archived, so expected strings end
// in a space.
std::string ids_of(const std::vector<JournalTag>& tags) {
    std::string out;
    for (const auto& tag : tags) out += tag.id + (tag.archived ? "*" : "") + " ";
    return out;
}

// Reports a failed creation without stopping the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller then goes on with an empty tag.
JournalTag created(TradeDb& store, TagKind kind, const char* label) {
    auto tag = create_custom_tag(store.db(), kind, label);
    EXPECT_TRUE(tag) << label << ": " << tag.error().display();
    return tag.value_or(JournalTag{});
}

Trade stored(TradeDb& store, std::int64_t row) {
    auto trades = select_trades(store.db()).value();
    for (auto& trade : trades)
        if (trade.row_index == row) return trade;
    return {};
}

}  // namespace

TEST(JournalTags, labels_normalise_white_space_and_count_characters) {
    // Thirty-two characters of four UTF-8 bytes each, 128 bytes in all: accepted only if the limit
    // counts characters and not bytes.
    std::string emoji32;
    for (int i = 0; i < 32; ++i) emoji32 += "\U0001F600";
    struct Case {
        std::string label;
        std::optional<std::string> stored;  // none when refused
        const char* refusal = "Tag names need 1 to 32 characters";
    };
    // Tabs, newlines, U+00A0 and U+3000 count as white space, so a run of them becomes one space,
    // and a label of nothing else is refused for its length. Other control characters have their
    // own refusal. The explicit length 10 keeps the zero byte inside the string; without it the
    // label would be a plain "Late".
    const Case cases[] = {
        {"  Late   entry ", "Late entry"},
        {"\tLate\u00a0\u3000entry\n", "Late entry"},
        {std::string(32, 'x'), std::string(32, 'x')},
        {std::string(33, 'x'), std::nullopt},
        {emoji32, emoji32},
        {" \u2003\t", std::nullopt},
        {"", std::nullopt},
        {std::string("Late\0entry", 10), std::nullopt, "Tag names cannot hold control characters"},
        {"Late\x1b[31mentry", std::nullopt, "Tag names cannot hold control characters"},
        {"Late\x7f", std::nullopt, "Tag names cannot hold control characters"},
    };
    for (const auto& c : cases) {
        auto normalised = normalize_tag_label(c.label);
        ASSERT_EQ(normalised.has_value(), c.stored.has_value()) << c.label;
        if (c.stored) EXPECT_EQ(*normalised, *c.stored) << c.label;
        else EXPECT_EQ(normalised.error().display(), c.refusal) << c.label;
    }
}

TEST(JournalTags, new_labels_clash_by_full_lower_case_within_their_kind) {
    TradeDb store;
    auto late = created(store, TagKind::Mistake, "Late");
    ASSERT_TRUE(archive_tag(store.db(), TagKind::Mistake, late.id, true));
    // Lower-casing this as a whole word turns its last letter into the final sigma ς, while
    // mapping letter by letter would give σ and miss the clash with "οδος" below.
    created(store, TagKind::Mistake, "ΟΔΟΣ");
    created(store, TagKind::Mistake, "Straße");
    ASSERT_TRUE(delete_custom_tag(store.db(), TagKind::Mistake, "moved-stop"));  // hidden built-ins still clash
    struct Case {
        TagKind kind;
        const char* label;
        const char* message;  // null when created
    };
    // The cases share one store and run in order, so a created tag is still there for the later
    // ones. "STRASSE" gets the key "strasse" and is stored; "straße" then clashes with "Straße"
    // alone. "moved STOP" is taken among mistakes but free among contexts.
    const Case cases[] = {
        {TagKind::Mistake, "moved STOP", "That name matches a built-in tag"},
        {TagKind::Context, "moved STOP", nullptr},
        {TagKind::Mistake, " late ", "An archived tag is already called \"Late\". Restore it instead"},
        {TagKind::Mistake, "οδος", "A tag called \"ΟΔΟΣ\" already exists"},  // final sigma
        {TagKind::Mistake, "STRASSE", nullptr},  // upper-case expansion is not the lower-case key
        {TagKind::Mistake, "straße", "A tag called \"Straße\" already exists"},
        {TagKind::Exit, "target hit", "That name matches a built-in tag"},
        {TagKind::Exit, "Late", nullptr},
    };
    for (const auto& c : cases) {
        auto before = load_custom_tags(store.db(), c.kind)->size();
        auto tag = create_custom_tag(store.db(), c.kind, c.label);
        EXPECT_EQ(tag.has_value(), c.message == nullptr) << c.label;
        if (c.message) {
            EXPECT_EQ(tag.error().display(), c.message) << c.label;
            EXPECT_EQ(load_custom_tags(store.db(), c.kind)->size(), before) << c.label;
        } else {
            // Fourteen characters: a prefix of two, which the search skips by starting at position
            // 2, then twelve lower-case hexadecimal digits.
            EXPECT_EQ(tag->id.size(), 14u);
            EXPECT_EQ(tag->id.find_first_not_of("0123456789abcdef", 2), std::string::npos) << tag->id;
        }
    }
}

TEST(JournalTags, failed_random_source_stores_no_tag) {
    TradeDb store;
    // The last argument replaces the source of random bytes. When it reports failure, creation
    // must fail before anything is stored and not go on with an unfilled buffer.
    auto tag = create_custom_tag(store.db(), TagKind::Mistake, "Late", [](unsigned char*, std::size_t) { return false; });
    ASSERT_FALSE(tag);
    EXPECT_TRUE(load_custom_tags(store.db(), TagKind::Mistake)->empty());
}

TEST(JournalTags, lists_give_built_ins_in_order_then_custom_tags_oldest_first) {
    TradeDb store;
    EXPECT_EQ(ids_of(load_tag_list(store.db(), TagKind::Context).value()),
              "trending ranging news-day high-volatility low-volume ");
    // Plain SQL lets the test choose ids and creation times. "c-a" and "c-b" share a time and come
    // out in id order, although "c-b" was inserted first and its label " B" sorts before "A".
    // "c-0" has the smallest id but the latest time, so it comes last.
    ASSERT_TRUE(store.db().execute("INSERT INTO journal_tags VALUES ('c-b',' B',0,'2024-01-01'),('c-a','A',1,'2024-01-01'),"
                                   "('c-0','Z',0,'2025-01-01')"));
    // Deleting a built-in only hides it: the id leaves the list below, yet mistake_labels still
    // names it and the default list keeps its eight entries.
    ASSERT_TRUE(delete_custom_tag(store.db(), TagKind::Mistake, "oversized"));
    ASSERT_TRUE(update_journal_tag(store.db(), "moved-stop", std::nullopt, true, std::nullopt));
    EXPECT_EQ(ids_of(load_tag_list(store.db(), TagKind::Mistake).value()),
              "entered-early chased-entry moved-stop* exited-early held-too-long revenge-fomo outside-session c-a* c-b c-0 ");
    auto labels = mistake_labels(store.db()).value();
    EXPECT_EQ(labels.at("oversized"), "Oversized");
    EXPECT_EQ(labels.at("c-a"), "A");
    EXPECT_EQ(labels.begin()->first, "c-0");
    EXPECT_EQ(default_mistake_tags().size(), 8u);

    // A hidden built-in comes back archived when archived again.
    ASSERT_TRUE(update_journal_tag(store.db(), "oversized", std::nullopt, true, std::string("mistake")));
    // Place 3 is where the built-in order puts it, after "entered-early", "chased-entry" and
    // "moved-stop"; it is not appended at the end.
    EXPECT_EQ(load_tag_list(store.db(), TagKind::Mistake)->at(3).id, "oversized");
    EXPECT_TRUE(load_tag_list(store.db(), TagKind::Mistake)->at(3).archived);
}

TEST(JournalTags, command_refusals_change_nothing) {
    TradeDb store;
    auto a = created(store, TagKind::Mistake, "Alpha");
    auto b = created(store, TagKind::Mistake, "Beta");
    Trade trade = sample_trade();
    trade.mistakes = {a.id};
    store.add(trade);
    struct Case {
        const char* name;
        std::function<Result<Json>(Database&)> run;
        std::string message;
    };
    // The messages show which check comes first. Giving "oversized" its own label is refused as a
    // clash, while "Big", which clashes with nothing, gets as far as the rule on custom tags. List
    // names are case-sensitive, so "Mistake" is unknown, and "moved-stop" is looked up among the
    // contexts, where it does not exist.
    const Case cases[] = {
        {"unknown list", [&](Database& db) { return create_journal_tag(db, "X", std::string("Mistake")); }, "Unknown tag list"},
        {"rename built-in", [&](Database& db) { return update_journal_tag(db, "oversized", std::string("Big"), std::nullopt, std::nullopt); },
         "Only custom tags can be renamed"},
        {"built-in own label", [&](Database& db) { return update_journal_tag(db, "oversized", std::string("Oversized"), std::nullopt, std::nullopt); },
         "That name matches a built-in tag"},
        {"rename onto another", [&](Database& db) { return update_journal_tag(db, a.id, std::string("beta"), std::nullopt, std::nullopt); },
         "A tag called \"Beta\" already exists"},
        {"archive unknown", [&](Database& db) { return update_journal_tag(db, "c-none", std::nullopt, true, std::nullopt); },
         "Only custom tags can be archived"},
        {"merge into itself", [&](Database& db) { return merge_journal_tags(db, a.id, a.id, std::nullopt); },
         "Choose a different tag to merge into"},
        {"merge a built-in", [&](Database& db) { return merge_journal_tags(db, "oversized", a.id, std::nullopt); },
         "Only custom tags can be merged into another tag"},
        {"merge into unknown", [&](Database& db) { return merge_journal_tags(db, a.id, "target", std::nullopt); },
         "Unknown tag to merge into"},
        {"delete used", [&](Database& db) { return delete_journal_tag(db, a.id, std::nullopt); },
         "This tag is used on 1 trades. Archive or merge it instead"},
        {"delete unknown in its list", [&](Database& db) { return delete_journal_tag(db, "moved-stop", std::string("context")); },
         "Only custom tags can be deleted"},
    };
    std::string before = dump_json(Json(ids_of(load_tag_list(store.db(), TagKind::Mistake).value())));
    for (const auto& c : cases) {
        auto reply = c.run(store.db());
        ASSERT_FALSE(reply) << c.name;
        EXPECT_EQ(reply.error().display(), c.message) << c.name;
        EXPECT_EQ(dump_json(Json(ids_of(load_tag_list(store.db(), TagKind::Mistake).value()))), before) << c.name;
        EXPECT_EQ(load_custom_tags(store.db(), TagKind::Mistake)->at(0).label, "Alpha") << c.name;
    }

    // A rename that keeps the label but changes its case is allowed; a failed archive undoes the rename.
    EXPECT_TRUE(update_journal_tag(store.db(), a.id, std::string("ALPHA"), std::nullopt, std::nullopt));
    // The trigger stops an UPDATE that sets archived and lets a change of label alone through.
    // "Beta" therefore survives only if renaming and archiving succeed or fail as one.
    ASSERT_TRUE(store.db().execute_batch(
        "CREATE TRIGGER no_archive BEFORE UPDATE OF archived ON journal_tags BEGIN SELECT RAISE(ABORT,'injected'); END;"));
    EXPECT_FALSE(update_journal_tag(store.db(), b.id, std::string("Delta"), true, std::nullopt));
    EXPECT_EQ(load_custom_tags(store.db(), TagKind::Mistake)->at(1).label, "Beta");
}

TEST(JournalTags, merge_rewrites_each_trade_without_repeats_or_not_at_all) {
    TradeDb store;
    auto a = created(store, TagKind::Mistake, "A");
    auto src = created(store, TagKind::Mistake, "Source");
    auto target = created(store, TagKind::Mistake, "Target");
    Trade both = sample_trade();
    // Holds both source and target with another tag between them. The merge puts the target in the
    // source's place and drops the later repeat: a, source, oversized, target becomes a, target,
    // oversized.
    both.mistakes = {a.id, src.id, "oversized", target.id};
    Trade only = sample_trade();
    only.mistakes = {src.id};
    Trade other = sample_trade();
    other.mistakes = {"oversized"};
    std::int64_t row_both = store.add(both), row_only = store.add(only), row_other = store.add(other);

    // A failure on the second rewritten trade leaves the first one and the source tag as they were.
    ASSERT_TRUE(store.db().execute_batch(
        "CREATE TRIGGER fail_second BEFORE UPDATE ON trades WHEN old.row_index=" + std::to_string(row_only) +
        " BEGIN SELECT RAISE(ABORT,'injected'); END;"));
    auto failed = merge_journal_tags(store.db(), src.id, target.id, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(stored(store, row_both).mistakes, both.mistakes);
    EXPECT_EQ(load_custom_tags(store.db(), TagKind::Mistake)->size(), 3u);
    ASSERT_TRUE(store.db().execute_batch("DROP TRIGGER fail_second;"));

    auto merged = merge_journal_tags(store.db(), src.id, target.id, std::string(""));
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_EQ(dump_json(*merged), R"({"success":true,"trades":2})");
    EXPECT_EQ(stored(store, row_both).mistakes, (std::vector<std::string>{a.id, target.id, "oversized"}));
    EXPECT_EQ(stored(store, row_only).mistakes, (std::vector<std::string>{target.id}));
    EXPECT_EQ(stored(store, row_other).mistakes, (std::vector<std::string>{"oversized"}));
    EXPECT_EQ(load_custom_tags(store.db(), TagKind::Mistake)->size(), 2u);
}

TEST(JournalTags, exit_reasons_merge_into_built_ins_and_unused_tags_delete) {
    TradeDb store;
    auto reason = created(store, TagKind::Exit, "Panic");
    Trade trade = sample_trade();
    trade.exit_reason = reason.id;
    std::int64_t row = store.add(trade);
    // An exit reason is a single value and not a list, so the merge replaces it outright. The
    // source must be a custom tag, but the target may be a built-in such as "stop".
    EXPECT_EQ(dump_json(merge_journal_tags(store.db(), reason.id, "stop", std::string("exit")).value()),
              R"({"success":true,"trades":1})");
    EXPECT_EQ(stored(store, row).exit_reason, "stop");
    EXPECT_TRUE(load_custom_tags(store.db(), TagKind::Exit)->empty());

    auto unused = created(store, TagKind::Context, "Quiet");
    EXPECT_TRUE(delete_journal_tag(store.db(), unused.id, std::string("context")));
    EXPECT_TRUE(delete_journal_tag(store.db(), "trending", std::string("context")));
    EXPECT_EQ(ids_of(load_tag_list(store.db(), TagKind::Context).value()), "ranging news-day high-volatility low-volume ");
}

TEST(JournalTags, trades_carrying_a_tag_are_found_whatever_the_id_and_however_the_list_was_written) {
    struct Case {
        std::string id;
        std::string stored_list;  // the text in the trade's column
        bool carries;
    };
    const Case cases[] = {
        {"c-ab", R"(["x","c-ab"])", true},
        {"c-ab", R"([ "c-ab" ])", true},
        {"c-ab", R"(["c-abc","xc-ab"])", false},
        {"c-ab", R"(["C-AB"])", false},
        {"c-\u00e9", R"(["c-\u00e9"])", true},
        {"c-\u00e9", "[\"c-\u00e9\"]", true},
        {"c-\"q", R"(["c-\"q"])", true},
        {"c-\"q", R"(["c-q"])", false},
        {"c-/", R"(["c-\/"])", true},
    };
    for (TagKind kind : {TagKind::Mistake, TagKind::Context}) {
        const char* column = kind == TagKind::Mistake ? "mistakes" : "context";
        for (const auto& c : cases) {
            TradeDb store;
            store.add(sample_trade());
            std::int64_t row = store.add(sample_trade());
            // A column name cannot be a bound parameter, so it is formatted into the statement.
            // Writing the column directly keeps the list text as given, spaces and escapes
            // included.
            ASSERT_TRUE(store.db().execute(fmt::format("UPDATE trades SET {}=?1 WHERE row_index=?2", column), {c.stored_list, row}));
            auto found = select_trades_carrying_tag(store.db(), kind, c.id);
            ASSERT_TRUE(found) << column << " " << c.stored_list;
            ASSERT_EQ(found->size(), c.carries ? 1u : 0u) << column << " " << c.stored_list;
            if (c.carries) EXPECT_EQ(found->front().row_index, row) << column << " " << c.stored_list;
        }
    }
}
