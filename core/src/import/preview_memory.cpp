#include "import/preview_memory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "quillmark/text.h"

namespace quillmark {
namespace {

constexpr std::chrono::hours KEPT_AT_MOST{24};
const std::string MEMORY_NAME = "import previews";

struct KeptPreviews {
    std::vector<std::pair<std::string, KeptPreview>> previews;  // oldest first
};

KeptPreviews& kept_previews(Database& db) {
    std::shared_ptr<void>& slot = db.kept_memory(MEMORY_NAME);
    if (!slot) slot = std::make_shared<KeptPreviews>();
    return *static_cast<KeptPreviews*>(slot.get());
}

struct Counts {
    std::int64_t changes = 0, data_version = 0;
};

// What tells whether the data changed: rows changed through this connection, and commits by others.
Result<Counts> change_counts(Database& db) {
    QM_TRY_ASSIGN(version, db.query_int("PRAGMA data_version"));
    return Counts{db.total_changes(), version.value_or(0)};
}

bool finite(double value) { return std::isfinite(value); }
bool finite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

}  // namespace

bool fills_read_back_unchanged(std::span<const Fill> fills) {
    return std::all_of(fills.begin(), fills.end(), [](const Fill& f) {
        for (const std::string* text : {&f.id, &f.key, &f.time, &f.symbol, &f.account, &f.direction, &f.label})
            if (!is_valid_utf8(*text)) return false;
        return finite(f.qty) && finite(f.price) && finite(f.commission) && finite(f.fees) && finite(f.swap) &&
               finite(f.profit) && finite(f.fill_qty) && finite(f.stop) && finite(f.target);
    });
}

Status keep_preview(Database& db, const std::string& id, KeptPreview preview) {
    QM_TRY_ASSIGN(counts, change_counts(db));
    preview.changes = counts.changes;
    preview.data_version = counts.data_version;
    preview.kept_at = std::chrono::steady_clock::now();
    auto& kept = kept_previews(db).previews;
    std::erase_if(kept, [&](const auto& entry) { return preview.kept_at - entry.second.kept_at > KEPT_AT_MOST; });
    while (kept.size() >= KEPT_PREVIEWS) kept.erase(kept.begin());
    kept.emplace_back(id, std::move(preview));
    return {};
}

Result<std::optional<KeptPreview>> take_kept_preview(Database& db, const std::string& id) {
    auto& kept = kept_previews(db).previews;
    auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == kept.end()) return std::optional<KeptPreview>();
    KeptPreview preview = std::move(found->second);
    kept.erase(found);
    QM_TRY_ASSIGN(counts, change_counts(db));
    if (counts.changes != preview.changes || counts.data_version != preview.data_version) return std::optional<KeptPreview>();
    if (std::chrono::steady_clock::now() - preview.kept_at > KEPT_AT_MOST) return std::optional<KeptPreview>();
    return std::optional<KeptPreview>(std::move(preview));
}

}  // namespace quillmark
