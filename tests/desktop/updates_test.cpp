// Updates against a loopback HTTPS server with a throwaway CA and a key pair made here: the manifest
// check, the verified download, the installation beside a copy of a program, and the update commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "desktop_support.h"
#include "handler_helpers.h"
#include "quillmark/migration_backup.h"
#include "update_fixtures.h"
#include "updates/minisign.h"
#include "updates/updater.h"

using namespace quillmark;
using namespace quillmark::desktop;
using namespace quillmark::desktop::updates;
using quillmark::desktop::testing::RecordingPlatform;
using quillmark::desktop::testing::TempFolder;
using quillmark::desktop::testing::call;
using quillmark::loopback::LoopbackHttps;
using quillmark::loopback::SigningKey;
using quillmark::loopback::elf_program;
using quillmark::loopback::read_bytes;
using quillmark::loopback::write_bytes;
using quillmark::loopback::base64;

namespace fs = std::filesystem;

namespace {

// The server is built from a path inside the folder, so the folder has to be declared first;
// members are destroyed in reverse, so the server also goes before the folder. Tests unpack this
// struct by position with auto& [folder, server, key], so a new or moved member changes those
// lines too.
struct Loopback {
    TempFolder folder;
    LoopbackHttps server{folder.path() / "server"};
    SigningKey key;
};

Loopback& loopback() {
    static Loopback shared;  // one server for the whole program, stopped at its end
    return shared;
}

// The fields are filled by position. 0.9.8 is the running version that offered versions are
// compared with, and the key is the shared loopback's, so packages signed with it verify. An empty
// executable serves tests that stop before installing.
UpdaterSettings settings_for(const std::string& endpoint, const fs::path& executable = {}) {
    return {endpoint, loopback().key.one_line(), loopback().server.ca_file(), "0.9.8", executable};
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(UpdateCheck, offers_only_a_readable_manifest_of_a_newer_version) {
    auto& server = loopback().server;
    ASSERT_TRUE(server.running());
    const std::string url = server.url("/package");
    const auto manifest = [&](std::string version) {
        return Json{{"version", version}, {"notes", "Faster imports"}, {"url", url}, {"signature", "c2ln"}}.dump();
    };
    // Semantic versioning puts a pre-release before its release: 1.0.0-beta.2 is still above 0.9.8
    // and is offered, while 0.9.8-rc.1 is below 0.9.8 and is not. The oversized row is valid JSON
    // whose notes alone take 70000 bytes, more than the 65536 allowed, so size and not syntax is
    // what refuses it. The 404 row carries a good manifest, to show that the status alone is
    // enough to refuse it.
    const struct {
        const char* name;
        std::string body;
        int status;
        const char* answer;  // the offered version, "" for none, else the failure text
    } cases[] = {
        {"newer", manifest("1.0.0"), 200, "1.0.0"},
        {"newer pre-release", manifest("1.0.0-beta.2"), 200, "1.0.0-beta.2"},
        {"equal", manifest("0.9.8"), 200, ""},
        {"older", manifest("0.9.7"), 200, ""},
        {"pre-release of this version", manifest("0.9.8-rc.1"), 200, ""},
        {"not JSON", "version: 1.0.0", 200, "The update information could not be read: it is not JSON"},
        {"over 64 KiB", Json{{"version", "1.0.0"}, {"notes", std::string(70000, 'x')}, {"url", url}, {"signature", ""}}.dump(),
         200, "The update information could not be read: it is larger than 64 KiB"},
        {"version missing", Json{{"url", url}, {"signature", ""}}.dump(), 200,
         "The update information could not be read: the version is missing"},
        {"version not semantic", manifest("1.0"), 200, "The update information could not be read: 1.0 is not a semantic version"},
        {"url missing", Json{{"version", "1.0.0"}, {"signature", ""}}.dump(), 200,
         "The update information could not be read: the package address is missing"},
        {"http url", Json{{"version", "1.0.0"}, {"url", "http://127.0.0.1/p"}, {"signature", ""}}.dump(), 200,
         "The update information could not be read: Updates are only downloaded over HTTPS"},
        {"status 404", manifest("1.0.0"), 404, "The update server could not be reached: status 404"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = "/check/" + std::to_string(n++);
        // The updater must turn {{target}}-{{arch}} in the endpoint below into linux-x86_64 to hit
        // this route; the numbered folder, /check/0 for the first case, keeps the cases apart.
        server.route(dir + "/linux-x86_64.json", {{"status", c.status}, {"body", c.body}});
        auto updater = Updater::build(settings_for(server.url(dir + "/{{target}}-{{arch}}.json")));
        ASSERT_TRUE(updater) << c.name;
        auto found = updater->check();
        // Three outcomes become one string: a failed check gives its error text, a successful
        // check without an offer gives an empty string, and an offer gives its version.
        const std::string answer = found ? (*found ? (*found)->version : "") : found.error();
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(UpdateCheck, only_https_endpoints_are_accepted_and_an_empty_one_is_unreachable) {
    EXPECT_EQ(Updater::build(settings_for("http://127.0.0.1:9/v1/x.json")).error(), ONLY_HTTPS);
    // An empty endpoint passes build and is reported only by check, which is what lets the
    // installation tests below build an updater without a server address and hand it an Update
    // directly.
    auto updater = Updater::build(settings_for(""));
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->check().error(), "The update server could not be reached: no update server is set");
}

TEST(UpdateCheck, release_notes_are_optional) {
    auto& server = loopback().server;
    // The signature is empty and the update is still offered: check does not judge the signature,
    // the download does.
    server.route("/notes/linux-x86_64.json",
                 {{"body", Json{{"version", "2.0.0"}, {"url", server.url("/p")}, {"signature", ""}}.dump()}});
    auto found = Updater::build(settings_for(server.url("/notes/{{target}}-{{arch}}.json")))->check();
    ASSERT_TRUE(found && *found);
    EXPECT_FALSE((*found)->notes.has_value());
}

// The package is downloaded, verified and installed beside a copy of a program; every failure leaves
// that program byte for byte as it was and no file beside it.
TEST(UpdateInstall, only_packages_our_key_signed_for_this_version_are_installed) {
    auto& [folder, server, key] = loopback();
    const std::string package = elf_program("new program 1.0.0");
    const SigningKey stranger;
    std::string flipped = package;
    flipped.back() ^= 0x01;
    const std::string good_file = key.signature_file(package, "timestamp:1\tversion:1.0.0");
    // Both texts are 13 characters long, so only the version inside the trusted comment changes
    // and the package's own signature still holds. The comment now names 1.0.1, yet the expected
    // failure is about its signature: that is checked before the version is compared.
    std::string forged_comment = good_file;
    forged_comment.replace(forged_comment.find("version:1.0.0"), 13, "version:1.0.1");

    // Key id and signature are separate hurdles. A stranger's signature with its own id is refused
    // as another key; with our id copied in, it passes that comparison and falls at the signature
    // itself. The script row is correctly signed, which shows that a valid signature does not
    // replace the test for an x86-64 Linux program.
    const struct {
        const char* name;
        std::string served;      // the bytes at the package address
        std::string signature;   // the manifest's signature member
        // declare_length announces 600000000 bytes, above 512 MiB (536870912), while the body is
        // empty, so the refusal has to come from the header.
        Json reply;              // extra reply settings
        const char* failure;     // nullptr: installed
    } cases[] = {
        {"signed by our key", package, key.manifest_signature(package, "1.0.0"), {}, nullptr},
        {"one byte flipped", flipped, key.manifest_signature(package, "1.0.0"), {}, "the signature does not match the package"},
        {"signed by another key", package, stranger.manifest_signature(package, "1.0.0"), {}, "the package was signed with another key"},
        {"another key claiming our key id", package,
         base64(stranger.signature_file(package, "version:1.0.0", "ED", key.key_id)), {}, "the signature does not match the package"},
        {"legacy signature", package, base64(key.signature_file(package, "version:1.0.0", "Ed")), {},
         "legacy signatures are not accepted"},
        {"unknown algorithm", package, base64(key.signature_file(package, "version:1.0.0", "XX")), {},
         "the signature algorithm is unknown"},
        {"trusted comment of another version", package, key.manifest_signature(package, "0.9.9"), {},
         "the signature is not for version 1.0.0"},
        {"trusted comment changed after signing", package, base64(forged_comment), {},
         "the trusted comment's signature does not match"},
        {"truncated signature", package, base64(good_file.substr(0, good_file.size() / 2)), {},
         "the signature is not a signature file"},
        {"garbage signature", package, "!!not base64!!", {}, "the signature is not base64"},
        {"empty signature", package, "", {}, "the signature is empty"},
        {"Content-Length over the cap", "", key.manifest_signature(package, "1.0.0"), {{"declare_length", 600000000}},
         "the package is larger than 512 MiB"},
        {"status 404", package, key.manifest_signature(package, "1.0.0"), {{"status", 404}},
         "Download request failed with status: 404"},
        {"redirect to http", package, key.manifest_signature(package, "1.0.0"),
         {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/x"}}}},
         "The update server could not be reached: "},
        {"not a program", "#!/bin/sh\necho hi\n", key.manifest_signature("#!/bin/sh\necho hi\n", "1.0.0"), {},
         "the package is not an x86-64 Linux program"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = folder.path() / ("install-" + std::to_string(n));
        fs::create_directories(dir);
        const std::string old_program = elf_program("old program 0.9.8");
        write_bytes(dir / "quillmark", old_program);
        const std::string path = "/install/" + std::to_string(n++);
        server.route_bytes(path, c.served, c.reply);
        auto updater = Updater::build(settings_for("", dir / "quillmark"));
        ASSERT_TRUE(updater) << c.name;
        // The Update is made by hand, without check. The trusted comment has to name this same
        // 1.0.0, so the row signed for 0.9.9 is refused.
        const Update update{"1.0.0", std::nullopt, server.url(path), c.signature};
        auto downloaded = updater->download(update, [](std::size_t, std::optional<std::uint64_t>) {});
        // A download error is carried into installed, so a row gives the failure text without
        // saying which of the two steps refused.
        auto installed = downloaded ? updater->install(*downloaded) : std::unexpected(downloaded.error());
        if (!c.failure) {
            ASSERT_TRUE(installed) << c.name << ": " << installed.error();
            EXPECT_EQ(read_bytes(dir / "quillmark"), package) << c.name;
            EXPECT_EQ(read_bytes(dir / "quillmark.previous"), old_program) << c.name;
            EXPECT_EQ(names_in(dir), (std::set<std::string>{"quillmark", "quillmark.previous"})) << c.name;
            EXPECT_EQ(fs::status(dir / "quillmark").permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << c.name;
            continue;
        }
        ASSERT_FALSE(installed) << c.name;
        // Compared as a prefix, because the redirect row ends in a colon and a space and leaves
        // the wording after it open.
        EXPECT_TRUE(installed.error().starts_with(c.failure)) << c.name << ": " << installed.error();
        EXPECT_EQ(read_bytes(dir / "quillmark"), old_program) << c.name;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"quillmark"}) << c.name;
    }
}

TEST(UpdateInstall, progress_counts_every_chunk_up_to_the_package_size) {
    auto& [folder, server, key] = loopback();
    const std::string package = elf_program(std::string(300000, 'p'));
    for (const bool with_length : {true, false}) {
        const std::string path = with_length ? "/progress/sized" : "/progress/unsized";
        // Without Content-Length the size is not known beforehand: the callback then gets an empty
        // total in each call, and with it the full package size each time. The chunk argument is
        // the size of that piece, not a running sum, so the test adds them up.
        server.route_bytes(path, package, {{"omit_length", !with_length}});
        auto updater = Updater::build(settings_for(""));
        std::uint64_t downloaded = 0;
        std::vector<std::optional<std::uint64_t>> totals;
        auto bytes = updater->download({"1.0.0", std::nullopt, server.url(path), key.manifest_signature(package, "1.0.0")},
                                       [&](std::size_t chunk, std::optional<std::uint64_t> total) {
                                           downloaded += chunk;
                                           totals.push_back(total);
                                       });
        ASSERT_TRUE(bytes) << path << ": " << bytes.error();
        EXPECT_EQ(downloaded, package.size()) << path;
        EXPECT_GT(totals.size(), 1u) << path;
        for (const auto& total : totals) {
            EXPECT_EQ(total, with_length ? std::optional<std::uint64_t>(package.size()) : std::nullopt) << path;
        }
    }
}

TEST(UpdateInstall, a_folder_that_cannot_be_written_changes_nothing) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes every folder";
    TempFolder folder;
    write_bytes(folder.path() / "quillmark", "old");
    // Reading and searching stay allowed, but without write permission no entry can be created,
    // renamed or removed in the folder, so neither a new file nor a backup can be placed.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto installed = Updater::build(settings_for("", folder.path() / "quillmark"))->install(elf_program("new"));
    // Restored before the assertions, since ASSERT_FALSE can leave the test early and the folder's
    // entries cannot be removed without write permission.
    fs::permissions(folder.path(), fs::perms::owner_all);
    ASSERT_FALSE(installed);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"quillmark"});
}

TEST(UpdateRestart, a_program_that_cannot_start_is_replaced_by_the_previous_one) {
    TempFolder folder;
    const std::string old_program = elf_program("old");
    write_bytes(folder.path() / "quillmark", old_program);
    // A header without program headers: the loader refuses it before this process is replaced.
    auto installed = Updater::build(settings_for("", folder.path() / "quillmark"))->install(elf_program("unloadable"));
    // install is given bare bytes with no signature, so a caller has to pass it what download has
    // verified.
    ASSERT_TRUE(installed) << installed.error();
    // A successful restart replaces this process and does not return, so coming back at all means
    // failure, and the text says why. By then the previous program has been put back: the folder
    // holds quillmark alone again.
    const std::string why = restart_into(*installed);
    EXPECT_TRUE(why.starts_with("the new program could not be started: ")) << why;
    EXPECT_EQ(read_bytes(folder.path() / "quillmark"), old_program);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"quillmark"});
}

TEST(UpdateRestart, the_data_folder_is_released_for_the_restart_and_taken_back_after_a_failure) {
    TempFolder folder;
    const fs::path data = folder.path() / "data";
    fs::create_directories(data);
    auto conn = open_and_migrate_database(data / "quillmark.sqlite3");
    ASSERT_TRUE(conn);
    auto lock = DataFolderLock::acquire(data);
    ASSERT_TRUE(lock);
    AppState state(data, std::move(*conn), std::move(*lock));
    // The lock taken inside the callback is a temporary that ends with the callback, so the state
    // can take the folder back. Holding it longer would leave the folder occupied.
    const bool free_meanwhile = state.while_released([&] { return DataFolderLock::acquire(data).has_value(); });
    EXPECT_TRUE(free_meanwhile);
    EXPECT_FALSE(DataFolderLock::acquire(data).has_value());
    // Reading through the state shows that its database is usable after the release. 23 is the
    // schema version that open_and_migrate_database leaves, and a missing value becomes 0, which
    // fails the comparison.
    auto reply = state.with_lock([](AppState::Guarded& g) -> Result<Json> {
        QM_TRY_ASSIGN(version, g.conn.query_int("PRAGMA user_version"));
        return Json(version.value_or(0));
    });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, 23);
}

// The command layer keeps the last check's update for installation, also after a failed attempt.
TEST(UpdateCommands, the_last_check_decides_what_install_update_installs) {
    auto& [folder, server, key] = loopback();
    RecordingPlatform platform;
    App app(platform);  // no application state: as on the migration-error page
    const auto answer = [&](const char* command) {
        auto result = call(app, command, "{}");
        return result.answer ? result.answer->text : "(no answer)";
    };
    constexpr const char* NO_UPDATE = "No update to install. Check for updates first.";
    // Clears a value inherited from the shell. The endpoint is looked up when the command runs:
    // the App already exists when setenv is called further down, and the next check_update uses
    // it.
    unsetenv("QUILLMARK_UPDATE_ENDPOINT");
    EXPECT_EQ(answer("install_update"), NO_UPDATE);
    // No update server set: a plain answer, and still nothing to install.
    EXPECT_EQ(answer("check_update"), R"({"configured":false})");
    EXPECT_EQ(answer("install_update"), NO_UPDATE);

    server.route("/commands/linux-x86_64.json",
                 {{"body", Json{{"version", "1.2.0"}, {"notes", "Line one\nLine two"}, {"url", server.url("/commands/p")},
                                {"signature", key.manifest_signature(elf_program("x"), "1.2.0")}}
                               .dump()}});
    server.route_bytes("/commands/p", elf_program("x"));
    setenv("QUILLMARK_UPDATE_ENDPOINT", server.url("/commands/{{target}}-{{arch}}.json").c_str(), 1);
    setenv("QUILLMARK_CA_FILE", server.ca_file().c_str(), 1);
    // The page gets the version and the notes; the package address and the signature are not part
    // of the answer.
    EXPECT_EQ(answer("check_update"), R"({"version":"1.2.0","notes":"Line one\nLine two"})");
    // This program has no update key, so the download fails closed; the kept update can be tried again.
    const std::string refused = "The update could not be downloaded: no update key is built into this program";
    EXPECT_EQ(answer("install_update"), refused);
    EXPECT_EQ(answer("install_update"), refused);

    // Routing the same path again replaces its reply. 0.9.8 is not newer than this program, so the
    // check answers null and drops the kept 1.2.0, after which install_update has nothing to
    // install.
    server.route("/commands/linux-x86_64.json",
                 {{"body", Json{{"version", "0.9.8"}, {"url", server.url("/commands/p")}, {"signature", ""}}.dump()}});
    EXPECT_EQ(answer("check_update"), "null");
    EXPECT_EQ(answer("install_update"), NO_UPDATE);

    // A lock broken by an earlier holder answers the same for both commands.
    (void)app.pending().with_lock([](std::optional<Update>&) -> int { throw std::runtime_error("broken"); });
    // The exception thrown inside with_lock has left the pending update's lock broken. Nothing in
    // this test repairs it, so this step comes last.
    EXPECT_EQ(answer("check_update"), "The updater is busy");
    EXPECT_EQ(answer("install_update"), "The updater is busy");
    unsetenv("QUILLMARK_UPDATE_ENDPOINT");
    unsetenv("QUILLMARK_CA_FILE");
}

// Signatures made by the minisign tool verify, and its public key file is the 152-character form.
TEST(UpdateSignatures, the_minisign_tool_and_this_program_agree) {
    TempFolder folder;
    const std::string dir = folder.path().string();
    write_bytes(folder.path() / "package", elf_program("package"));
    // -W makes a key without a password, so neither command stops to ask. The trusted comment
    // separates its fields with a space, where the installation test's good_file uses a tab; the
    // version has to be found in both.
    const std::string commands = "cd '" + dir + "' && minisign -G -W -p key.pub -s key.sec >/dev/null 2>&1 && "
                                 "minisign -S -s key.sec -m package -t 'timestamp:1 version:3.1.4' >/dev/null 2>&1";
    ASSERT_EQ(std::system(commands.c_str()), 0) << "minisign could not make a key and a signature";
    // The whole public key file is encoded, comment line included. 152 characters are 38 groups of
    // four, so the file has 112 to 114 bytes.
    const std::string one_line = base64(read_bytes(folder.path() / "key.pub"));
    EXPECT_EQ(one_line.size(), 152u);
    auto key = parse_public_key(one_line);
    ASSERT_TRUE(key) << key.error();
    const std::string signature = read_bytes(folder.path() / "package.minisig");
    EXPECT_TRUE(verify_signature(read_bytes(folder.path() / "package"), signature, *key, "3.1.4").has_value());
    // Same bytes, signature and key: the version asked for is all that differs.
    EXPECT_EQ(verify_signature(read_bytes(folder.path() / "package"), signature, *key, "3.1.5").error(),
              "the signature is not for version 3.1.5");
}

}  // namespace
