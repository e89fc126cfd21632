#pragma once
// Identical calls that overlap, answered by one computation: a call made while an identical one is still
// queued or running, with no write handed over since, waits for that one's reply instead of computing
// its own.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "command.h"

namespace quillmark::desktop {

class SharedCalls {
public:
    // Joins the open call of `key` when it is the last write handed over (`writes_issued`): the
    // responder is kept and answered when that call closes. False when there is no such call.
    bool join(const std::string& key, std::uint64_t writes_issued, Responder& responder) {
        std::lock_guard lock(mutex_);
        auto found = open_.find(key);
        if (found == open_.end() || found->second.number != writes_issued) return false;
        found->second.joined.push_back(std::move(responder));
        return true;
    }
    // Opens the call of `key` handed over as write number `number`.
    void open(const std::string& key, std::uint64_t number) {
        std::lock_guard lock(mutex_);
        open_[key] = Open{number, {}};
    }
    // Closes the call of `key`: the responders that joined it, to be answered with its reply.
    std::vector<Responder> close(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto found = open_.find(key);
        if (found == open_.end()) return {};
        auto joined = std::move(found->second.joined);
        open_.erase(found);
        return joined;
    }

private:
    struct Open {
        std::uint64_t number;
        std::vector<Responder> joined;
    };
    std::mutex mutex_;
    std::map<std::string, Open> open_;
};

}  // namespace quillmark::desktop
