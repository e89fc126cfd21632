#pragma once
// Identical calls that overlap, answered by one computation: a call made while an identical one is still
// queued or running, with no write handed over since, waits for that one's reply instead of computing
// its own.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "command.h"

namespace quillmark::desktop {

class SharedCalls {
public:
    // Joins the open call of `key` handed over as the last write so far (`writes_issued`): the responder
    // is kept and answered when that call closes. False when there is no such call.
    bool join(const std::string& key, std::uint64_t writes_issued, Responder& responder) {
        std::lock_guard lock(mutex_);
        auto found = open_.find({key, writes_issued});
        if (found == open_.end()) return false;
        found->second.push_back(std::move(responder));
        return true;
    }
    // Opens the call of `key` handed over as write number `number`. Calls of the same key opened at
    // other numbers stay open beside it, each with its own joiners.
    void open(const std::string& key, std::uint64_t number) {
        std::lock_guard lock(mutex_);
        open_.try_emplace({key, number});
    }
    // Closes the call of `key` opened as write `number`: the responders that joined it, to be answered
    // with its reply.
    std::vector<Responder> close(const std::string& key, std::uint64_t number) {
        std::lock_guard lock(mutex_);
        auto found = open_.find({key, number});
        if (found == open_.end()) return {};
        auto joined = std::move(found->second);
        open_.erase(found);
        return joined;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::uint64_t>, std::vector<Responder>> open_;
};

}  // namespace quillmark::desktop
