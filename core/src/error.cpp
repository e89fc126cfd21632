/*
 * Turns a CoreError into text: display() puts a prefix chosen by kind before the message, and
 * debug() wraps the quoted, escaped message in the name of the kind.
 */
#include "quillmark/error.h"

namespace quillmark {

std::string CoreError::display() const {
    switch (kind_) {
        case Kind::Validation: return message_;
        case Kind::Database: return "Database error: " + message_;
        case Kind::Json: return "Invalid data: " + message_;
        case Kind::Io: return "File error: " + message_;
    }
    return message_;
}

std::string CoreError::debug() const {
    // Indexed by the numeric value of kind_, so the order must match Kind.
    static const char* const NAMES[] = {"Validation", "Database", "Json", "Io"};
    std::string quoted = "\"";
    for (char c : message_) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') { quoted += "\\n"; continue; }
        quoted += c;
    }
    quoted += '"';
    return std::string(NAMES[static_cast<int>(kind_)]) + "(" + quoted + ")";
}

}  // namespace quillmark
