// Whole-workspace backups of 50,000 generated trades with 500 screenshots of about 200 KB:
// export beside the command-line reference (sqlite3 .backup, zip -6 of the copy, zip -0 -r of the
// screenshots), then staging and each import mode. Every step runs in a child process of its own,
// so its peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "quillmark/backup.h"
#include "quillmark/storage.h"
#include "support/screenshot_generator.h"
#include "support/trade_generator.h"

using namespace quillmark;
namespace fs = std::filesystem;

namespace {

// Builds one workspace of trades and screenshots, then measures backing it up, staging the archive
// and importing it, beside shell tools doing a comparable backup. The parent process only prepares
// folders and prints; each measured step is forked through in_child, which takes wall time and
// peak memory from the finished child. The order matters: the export writes the archive that all
// later steps read, and each of those works on a fresh copy, so the source workspace stays as
// generated.
constexpr int TRADES = 50000;
constexpr int SCREENSHOTS = 500;
constexpr std::size_t SCREENSHOT_BYTES = 200 * 1024;

// The peak is in KiB, the unit in which Linux fills ru_maxrss; report divides it by 1024 to print
// MiB.
struct Measured {
    double seconds = 0;
    long peak_kib = 0;
};

// Runs `step` in a child process; answers its wall time and peak resident memory.
Measured in_child(const std::function<int()>& step) {
    std::fflush(stdout);  // or the child would print the parent's buffered lines again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = step();
        // _exit skips the flushing that a normal exit does, so whatever the step printed would be
        // lost without this call. Skipping the exit handlers also keeps the child from running
        // those inherited from the parent.
        std::fflush(stdout);
        ::_exit(rc);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal has no exit status, hence the first test. Either way the whole
    // benchmark stops, since later steps need what earlier ones wrote.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a step failed\n");
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The file read once into one buffer of its size, as the request body arrives.
std::string read_all(const fs::path& path) {
    // Sizing the string up front avoids regrowth, which would briefly hold two buffers and raise
    // the measured peak.
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void copy_folder(const fs::path& from, const fs::path& to) {
    // Without the removal, files left by the previous import would mix with the new copy, and
    // fs::copy reports an error for a file that already exists.
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

Workspace open_workspace(const fs::path& dir) {
    auto db = open_database((dir / LIVE_DATABASE).string());
    // Called inside the forked steps, so this ends the child alone; in_child sees the nonzero
    // status and stops the run.
    if (!db) std::exit(2);
    return Workspace{dir, nullptr, std::move(*db), std::nullopt};
}

void report(const char* what, const Measured& m) {
    std::printf("%-44s %8.2f s   peak %7.1f MiB\n", what, m.seconds, static_cast<double>(m.peak_kib) / 1024.0);
}

// Stages `file` into a copy of `source` and imports it in `mode`; only the import is timed.
Measured import_into(const fs::path& source, const fs::path& work, const fs::path& file, ImportMode mode) {
    // The copy is made before the fork and so is in neither figure. The returned measurement
    // covers opening, reading, staging and importing; the time of the import alone is printed by
    // the child.
    copy_folder(source, work);
    return in_child([&] {
        Workspace ws = open_workspace(work);
        std::string bytes = read_all(file);
        if (!stage_backup(ws, bytes)) return 3;
        // clear keeps the capacity, so shrink_to_fit is what asks for the archive's memory back
        // before the import starts. The peak still includes staging, as it is the highest value of
        // the whole child.
        bytes.clear();
        bytes.shrink_to_fit();
        auto start = std::chrono::steady_clock::now();
        auto applied = apply_staged_backup(ws, mode);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  import alone %.2f s\n", seconds);
        return applied ? 0 : 4;
    });
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "qm-bench-backup-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path data = root / "data", empty = root / "empty", work = root / "work", downloads = root / "downloads";
    fs::create_directories(downloads);
    fs::create_directories(data);
    {
        // The block ends the handle's life before the first fork, because an SQLite connection
        // must not be carried into a child process. The checkpoint moves the write-ahead log into
        // the main file, so plain file copies hold every trade.
        Database db = bench::generate_trade_database(data / LIVE_DATABASE, TRADES);
        bench::generate_screenshots(db, data / "screenshots", SCREENSHOTS, SCREENSHOT_BYTES);
        (void)db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    {
        fs::create_directories(empty / "screenshots");
        (void)open_database((empty / LIVE_DATABASE).string());
    }
    std::printf("backup of %d trades and %d screenshots (%zu KB each, with previews)\n", TRADES, SCREENSHOTS,
                SCREENSHOT_BYTES / 1024);

    // The commands are joined with && so that one failure fails the step. The second zip adds the
    // screenshots, uncompressed, to the archive that the first one made.
    const std::string reference_cmd = "cd '" + data.string() + "' && sqlite3 quillmark.sqlite3 \".backup '" +
                                      (root / "copy.sqlite3").string() + "'\" && zip -q -6 -j '" +
                                      (root / "ref.zip").string() + "' '" + (root / "copy.sqlite3").string() +
                                      "' && zip -q -0 -r '" + (root / "ref.zip").string() + "' screenshots";
    Measured reference = in_child([&] { return std::system(reference_cmd.c_str()) == 0 ? 0 : 5; });
    report("reference (sqlite3 .backup + zip -6 + zip -0 -r)", reference);

    const fs::path archive = downloads / "backup.zip";
    Measured exported = in_child([&] {
        Workspace ws = open_workspace(data);
        return export_backup(ws.conn, data, archive, Json::object()) ? 0 : 6;
    });
    report("export_backup", exported);
    // An export of 3 s beside a reference of 2 s prints 1.50; below 1 the export is the faster.
    std::printf("  export / reference = %.2f   (archive %.1f MiB, reference %.1f MiB)\n", exported.seconds / reference.seconds,
                static_cast<double>(fs::file_size(archive)) / 1048576.0,
                static_cast<double>(fs::file_size(root / "ref.zip")) / 1048576.0);

    copy_folder(data, work);
    Measured staged = in_child([&] {
        Workspace ws = open_workspace(work);
        // The temporary string lives until stage_backup returns, so the peak includes the whole
        // archive.
        return stage_backup(ws, read_all(archive)) ? 0 : 7;
    });
    report("stage_backup (with its merge preview)", staged);
    std::printf("  the file is %.1f MiB\n", static_cast<double>(fs::file_size(archive)) / 1048576.0);

    report("stage + apply keep, into an empty workspace", import_into(empty, work, archive, ImportMode::Keep));
    // The archive was exported from this same data, so each trade in it meets its own copy here.
    report("stage + apply keep, everything existing", import_into(data, work, archive, ImportMode::Keep));
    report("stage + apply overwrite, everything existing", import_into(data, work, archive, ImportMode::Overwrite));
    report("stage + apply replace", import_into(data, work, archive, ImportMode::Replace));

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
