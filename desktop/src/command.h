#pragma once
// One command call as the transports hand it to the router.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "app_state.h"
#include "quillmark/json.h"

namespace quillmark::desktop {

class App;

// The body of `stage_backup`: the file's bytes as they came.
struct RawBody {
    std::string bytes;
};
using CommandBody = std::variant<Json, RawBody>;

// Settles the page's pending call exactly once. The settle function may be called on any thread;
// the transport carries the answer to its own thread.
class Responder {
public:
    using Settle = std::move_only_function<void(bool ok, std::string text)>;

    Responder() = default;
    explicit Responder(Settle settle) : settle_(std::move(settle)) {}
    Responder(Responder&& other) noexcept : settle_(std::exchange(other.settle_, nullptr)) {}
    // Replacing a responder releases the call it held without answering it.
    Responder& operator=(Responder&& other) noexcept {
        settle_ = std::exchange(other.settle_, nullptr);
        return *this;
    }
    // A call that was never answered is rejected rather than left hanging.
    ~Responder() {
        if (settle_) settle_(false, "The command ended without an answer");
    }

    void resolve(std::string json_text) { settle(true, std::move(json_text)); }
    void reject(std::string text) { settle(false, std::move(text)); }

private:
    void settle(bool ok, std::string text) {
        if (!settle_) return;
        auto settle = std::move(settle_);
        settle_ = nullptr;
        settle(ok, std::move(text));
    }
    Settle settle_;
};

struct CommandRequest {
    std::string name;
    CommandBody body;
    App* app = nullptr;
    Responder responder;
    // The JSON text the body was parsed from, for readers that refuse repeated member names; empty
    // when the transport kept no text.
    std::string text;

    // The common reply path: a value as compact JSON text, or the failure text.
    void answer(Reply reply);
    void succeed(const Json& value) { answer(Reply(value)); }
    void fail(std::string text) { answer(std::unexpected(std::move(text))); }
};

}  // namespace quillmark::desktop
