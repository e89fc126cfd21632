#pragma once
// The handler road for a core operation that writes its reply as compact JSON text itself.
#include <string>
#include <tuple>
#include <utility>

#include "handler_helpers.h"

namespace quillmark::desktop {

namespace text_reply {

// Runs `work` under the lock with the guarded state and answers with its text, on a worker thread in
// arrival order, as run_on_state runs it.
template <class Work, class... T>
void run(CommandRequest req, Access access, Work&& work, const Arg<T>&... args) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto decoded = decode_taking(req, args...);
    if (!decoded) return req.fail(decoded.error());
    // The arguments are decoded: the body goes before the work, so that a large one (a file's text)
    // is not held twice while the reply is written.
    req.body = Json();
    auto answer = [access, state = std::move(*state), work = std::forward<Work>(work),
                   values = std::move(*decoded)](CommandRequest req) mutable {
        std::string text;
        Reply done = state->with_lock([&](AppState::Guarded& guarded) -> Result<Json> {
            auto written = std::apply([&](auto&... value) { return work(guarded, value...); }, values);
            if (!written) return std::unexpected(std::move(written).error());
            text = std::move(*written);
            return Json(nullptr);
        }, access);
        if (!done) return req.fail(std::move(done).error());
        req.responder.resolve(std::move(text));
    };
    run_in_order(std::move(req), access, std::move(answer));
}

}  // namespace text_reply

// Adapts work on the connection to the guarded state text_reply::run hands over.
template <class Work>
auto on_connection(Work&& work) {
    return [work = std::forward<Work>(work)](AppState::Guarded& guarded, auto&... value) mutable {
        return work(guarded.conn, value...);
    };
}

// As run_with_database, for work answering Result<std::string>: a large reply (the trade list, the
// import preview) goes to the transport as written, never held as a document or copied.
template <class Work, class... T>
void run_with_database_text(CommandRequest req, Work&& work, const Arg<T>&... args) {
    text_reply::run(std::move(req), Access::Writes, on_connection(std::forward<Work>(work)), args...);
}

// As run_reading_database, for work answering Result<std::string>.
template <class Work, class... T>
void run_reading_database_text(CommandRequest req, Work&& work, const Arg<T>&... args) {
    text_reply::run(std::move(req), Access::ReadsOnly, on_connection(std::forward<Work>(work)), args...);
}

// As run_reading_state, for work answering Result<std::string>.
template <class Work, class... T>
void run_reading_state_text(CommandRequest req, Work&& work, const Arg<T>&... args) {
    text_reply::run(std::move(req), Access::ReadsOnly, std::forward<Work>(work), args...);
}

}  // namespace quillmark::desktop
