#pragma once
// The memory that large request bodies hold from their arrival until their command has answered:
// bounded, so that a burst of them waiting their turn cannot fill the memory. Past the bound a large
// body is refused at once, before it is read.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmark::desktop {

inline constexpr const char* TOO_MANY_LARGE_REQUESTS = "Too many large requests at once; try again";

class BodyBudget {
public:
    // Bodies from this size on count; smaller ones are bounded by the number of connections.
    static constexpr std::uint64_t LARGE = 1024 * 1024;
    // Large bodies held at once at most. One larger than this alone (a backup file) is let in while no
    // other large body is held.
    static constexpr std::uint64_t BOUND = 256 * LARGE;

    // A body's share of the budget, given back when the ticket goes.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept : held_(std::move(other.held_)), bytes_(other.bytes_) { other.bytes_ = 0; }
        Ticket& operator=(Ticket&& other) noexcept {
            release();
            held_ = std::move(other.held_);
            bytes_ = other.bytes_;
            other.bytes_ = 0;
            return *this;
        }
        ~Ticket() { release(); }
        // The share this ticket holds.
        std::uint64_t bytes() const { return bytes_; }

    private:
        friend class BodyBudget;
        struct Held {
            std::mutex mutex;
            std::uint64_t bytes = 0;
        };
        Ticket(std::shared_ptr<Held> held, std::uint64_t bytes) : held_(std::move(held)), bytes_(bytes) {}
        void release() {
            if (!held_ || bytes_ == 0) return;
            std::lock_guard lock(held_->mutex);
            held_->bytes -= bytes_;
            bytes_ = 0;
        }
        std::shared_ptr<Held> held_;
        std::uint64_t bytes_ = 0;
    };

    // The ticket of a body of `bytes` (an empty one for a small body); none past the bound.
    std::optional<Ticket> admit(std::uint64_t bytes) {
        if (bytes < LARGE) return Ticket();
        std::lock_guard lock(held_->mutex);
        if (held_->bytes > 0 && held_->bytes + bytes > BOUND) return std::nullopt;
        held_->bytes += bytes;
        return Ticket(held_, bytes);
    }

    // Raises a ticket's share to `bytes`, for a body whose length was not given and that is counted as
    // it arrives (an empty ticket takes its first share here). False past the bound, the share as it was.
    bool grow(Ticket& ticket, std::uint64_t bytes) {
        if (bytes <= ticket.bytes_) return true;
        if (ticket.held_ && ticket.held_ != held_) return false;
        std::lock_guard lock(held_->mutex);
        const std::uint64_t others = held_->bytes - ticket.bytes_;
        if (others > 0 && others + bytes > BOUND) return false;
        held_->bytes = others + bytes;
        ticket.held_ = held_;
        ticket.bytes_ = bytes;
        return true;
    }

private:
    std::shared_ptr<Ticket::Held> held_ = std::make_shared<Ticket::Held>();
};

}  // namespace quillmark::desktop
