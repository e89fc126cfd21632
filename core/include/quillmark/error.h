#pragma once
// The one error type of the core library and the result type every core operation returns.
#include <expected>
#include <string>
#include <utility>

namespace quillmark {

class CoreError {
public:
    enum class Kind { Validation, Database, Json, Io };

    // A sentence for the user, shown unchanged.
    static CoreError validation(std::string sentence) { return {Kind::Validation, std::move(sentence)}; }
    // Library errors keep the library's own wording behind a fixed prefix.
    static CoreError database(std::string text) { return {Kind::Database, std::move(text)}; }
    static CoreError json(std::string text) { return {Kind::Json, std::move(text)}; }
    static CoreError io(std::string text) { return {Kind::Io, std::move(text)}; }

    Kind kind() const { return kind_; }
    // The payload without its prefix.
    const std::string& message() const { return message_; }
    // The text the page is shown: "Database error: ...", "Invalid data: ...", "File error: ..." or the sentence.
    std::string display() const;
    // Variant name and payload, for diagnostics of broken internal assumptions only.
    std::string debug() const;

    bool operator==(const CoreError&) const = default;

private:
    CoreError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

template <class T>
using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected(std::move(e)); }
inline std::unexpected<CoreError> validation_error(std::string sentence) {
    return std::unexpected(CoreError::validation(std::move(sentence)));
}

}  // namespace quillmark

// Returns the error of a failed Result from the enclosing function.
#define QM_TRY(expr)                                                  \
    do {                                                              \
        auto&& qm_try_result_ = (expr);                               \
        if (!qm_try_result_) return std::unexpected(qm_try_result_.error()); \
    } while (0)

// Binds the value of a successful Result to `var`, or returns its error.
#define QM_TRY_ASSIGN(var, expr)                                      \
    auto var##_result_ = (expr);                                      \
    if (!var##_result_) return std::unexpected(std::move(var##_result_).error()); \
    auto var = std::move(*var##_result_)
