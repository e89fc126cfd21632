#pragma once
// A deletion of trades as the page chose them: rows named by index or by ranges of indexes, together
// with the data version they were read at, so that a choice made in a journal since replaced deletes
// nothing.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quillmark/db.h"
#include "quillmark/json.h"

namespace quillmark {

// Rows `from` to `to`, both included.
struct RowRange {
    std::int64_t from = 0, to = 0;
};
// A deletion as the page chose it: row indexes and ranges of them, read at the data version `read_at`.
struct TradeDeletion {
    std::vector<std::int64_t> row_indices;
    std::vector<RowRange> ranges;
    std::int64_t read_at = 0;
};
// The refusal of a deletion chosen in a journal that has since been replaced.
inline constexpr const char* DELETION_READ_ELSEWHERE =
    "Nothing was deleted: the journal was replaced since these trades were chosen (a backup restored or the data reset).";
// delete_trades(rowIndices?, rows?, dataVersion): the stored trades of the rows and ranges, refused
// whole with DELETION_READ_ELSEWHERE when they were read from another journal than the one in place,
// and with too_many_ranges_text when it names more ranges than the journal holds trades.
Result<Json> delete_trades(Database& db, const std::filesystem::path& data_dir, const TradeDeletion& deletion);
// The rows and ranges of a deletion as the fewest ranges in ascending order: overlapping and touching
// ranges joined, repeats taken once, a range whose `from` is past its `to` left out.
std::vector<RowRange> merged_row_ranges(const TradeDeletion& deletion);
// The refusal of a deletion that names `ranges` ranges in a journal of `trades` trades.
std::string too_many_ranges_text(std::size_t ranges, std::int64_t trades);

}  // namespace quillmark
