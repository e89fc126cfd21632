#pragma once
// One command call as the transports hand it to the router.
#include <atomic>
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

// How a call settled: refused with a text, answered with JSON text, or answered with raw bytes. Plain
// (unscoped) so a settle function that only tells success from failure can take it as a bool.
enum Settled : int { REFUSED = 0, JSON_ANSWER = 1, BYTES_ANSWER = 2 };

// Settles the page's pending call exactly once. The settle function may be called on any thread;
// the transport carries the answer to its own thread.
class Responder {
public:
    using Settle = std::move_only_function<void(Settled how, std::string text)>;

    // A caller that can go away while its call waits (a client of the loopback transport hanging up)
    // gives a flag its transport sets once it has gone.
    using Gone = std::shared_ptr<const std::atomic<bool>>;
    Responder() = default;
    explicit Responder(Settle settle, Gone gone = nullptr) : settle_(std::move(settle)), gone_(std::move(gone)) {}
    Responder(Responder&& other) noexcept
        : settle_(std::exchange(other.settle_, nullptr)), gone_(std::move(other.gone_)) {}
    // Replacing a responder releases the call it held without answering it.
    Responder& operator=(Responder&& other) noexcept {
        settle_ = std::exchange(other.settle_, nullptr);
        gone_ = std::move(other.gone_);
        return *this;
    }
    // A call that was never answered is rejected rather than left hanging. Often memory ran out on
    // the way here: the answer may have the reserve's last part, and a failure of the answer itself
    // never leaves this destructor, where it would end the process.
    ~Responder() {
        if (!settle_) return;
        CleanupScope cleaning;
        try {
            settle_(REFUSED, "The command ended without an answer");
        } catch (...) {
        }
    }

    void resolve(std::string json_text) { settle(JSON_ANSWER, std::move(json_text)); }
    // A reply that is not JSON: the bytes as they are (the transports send application/octet-stream).
    void resolve_bytes(std::string bytes) { settle(BYTES_ANSWER, std::move(bytes)); }
    void reject(std::string text) { settle(REFUSED, std::move(text)); }
    // Whether the caller has gone: no answer will reach anyone.
    bool caller_gone() const { return gone_ && gone_->load(std::memory_order_relaxed); }

private:
    void settle(Settled how, std::string text) {
        if (!settle_) return;
        auto settle = std::move(settle_);
        settle_ = nullptr;
        settle(how, std::move(text));
    }
    Settle settle_;
    Gone gone_;
};

struct CommandRequest {
    std::string name;
    CommandBody body;
    App* app = nullptr;
    Responder responder;
    // The member names the JSON body gave twice, noted while it was read, for readers that refuse
    // them; none when the transport noted none.
    std::vector<RepeatedMember> repeats;

    // The common reply path: a value as compact JSON text, or the failure text.
    void answer(Reply reply);
    void succeed(const Json& value) { answer(Reply(value)); }
    void fail(std::string text) { answer(std::unexpected(std::move(text))); }
};

}  // namespace quillmark::desktop
