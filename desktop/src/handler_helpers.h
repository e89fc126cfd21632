#pragma once
// The shape every command handler follows: state, arguments, lock, one core operation, reply.
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app.h"
#include "command.h"

namespace quillmark::desktop {

inline constexpr const char* NOT_AVAILABLE_YET = "This feature is not available yet";

// ---- argument kinds ----

// A JSON object argument read by the serving subsystem (`DashboardFilter`, `Rule`, ...). A subsystem
// that reads its record into a type of its own adds `template <> struct ArgKind<TheType>` with a `read`
// answering the record or the reason, and its handler asks for `Arg<TheType>{"key"}`.
struct Record {
    Json fields;
};

// The JSON reader's description of a value of the wrong kind, such as
// `invalid type: string "12", expected i64`.
std::string kind_mismatch(const Json& value, std::string_view expected);

// How each argument kind reads its JSON value; the error is the reason text.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
    static std::expected<std::string, std::string> read(const Json& v, std::string_view) {
        if (v.is_string()) return v.get<std::string>();
        return std::unexpected(kind_mismatch(v, "a string"));
    }
};
template <>
struct ArgKind<bool> {
    static std::expected<bool, std::string> read(const Json& v, std::string_view) {
        if (v.is_boolean()) return v.get<bool>();
        return std::unexpected(kind_mismatch(v, "a boolean"));
    }
};
template <>
struct ArgKind<std::int64_t> {
    static std::expected<std::int64_t, std::string> read(const Json& v, std::string_view);
};
// count: a whole number from 0 to 4294967295.
template <>
struct ArgKind<std::uint32_t> {
    static std::expected<std::uint32_t, std::string> read(const Json& v, std::string_view);
};
template <>
struct ArgKind<double> {
    static std::expected<double, std::string> read(const Json& v, std::string_view) {
        if (v.is_number()) return v.get<double>();
        return std::unexpected(kind_mismatch(v, "f64"));
    }
};
template <>
struct ArgKind<Json> {
    static std::expected<Json, std::string> read(const Json& v, std::string_view) { return v; }
};
template <>
struct ArgKind<Record> {
    static std::expected<Record, std::string> read(const Json& v, std::string_view record) {
        if (v.is_object()) return Record{v};
        return std::unexpected(kind_mismatch(v, fmt::format("struct {}", record)));
    }
};
template <class T>
struct ArgKind<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> read(const Json& v, std::string_view record) {
        if (!v.is_array()) return std::unexpected(kind_mismatch(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto value = ArgKind<T>::read(item, record);
            if (!value) return std::unexpected(std::move(value).error());
            out.push_back(std::move(*value));
        }
        return out;
    }
};

// One argument of a command: its camelCase key and kind. std::optional<T> marks an optional one.
template <class T>
struct Arg {
    std::string_view key;
    std::string_view record = {};
};

// The argument kinds of the command table.
inline Arg<std::string> text(std::string_view key) { return {key}; }
inline Arg<std::optional<std::string>> opt_text(std::string_view key) { return {key}; }
inline Arg<bool> boolean(std::string_view key) { return {key}; }
inline Arg<std::optional<bool>> opt_boolean(std::string_view key) { return {key}; }
inline Arg<std::int64_t> integer(std::string_view key) { return {key}; }
inline Arg<std::optional<std::int64_t>> opt_integer(std::string_view key) { return {key}; }
inline Arg<std::optional<std::uint32_t>> opt_count(std::string_view key) { return {key}; }
inline Arg<std::optional<double>> opt_number(std::string_view key) { return {key}; }
inline Arg<std::vector<std::string>> text_list(std::string_view key) { return {key}; }
inline Arg<std::optional<std::vector<std::string>>> opt_text_list(std::string_view key) { return {key}; }
inline Arg<std::vector<std::int64_t>> integer_list(std::string_view key) { return {key}; }
inline Arg<Json> json(std::string_view key) { return {key}; }
inline Arg<std::optional<Json>> opt_json(std::string_view key) { return {key}; }
inline Arg<Record> record(std::string_view key, std::string_view name) { return {key, name}; }
inline Arg<std::optional<Record>> opt_record(std::string_view key, std::string_view name) { return {key, name}; }

// ---- decoding ----

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
// Kinds that refuse a member name given twice inside their value say so with
// `static constexpr bool REFUSES_REPEATED_MEMBERS = true`.
template <class T>
struct RefusesRepeats : std::bool_constant<requires { requires ArgKind<T>::REFUSES_REPEATED_MEMBERS; }> {};
template <class T>
struct RefusesRepeats<std::optional<T>> : RefusesRepeats<T> {};
}  // namespace detail

// "duplicate field `{}`" for the first member name repeated inside the argument `key` of the body;
// none when there is none.
std::optional<std::string> repeated_member_within(const std::vector<RepeatedMember>& repeats, std::string_view key);

// Reads one argument's value. A text is moved out of the body when `take` is set: the caller owns the
// body and drops it once the arguments are decoded, so a long text (a file's) is never copied.
template <class T>
std::expected<T, std::string> read_arg(const Json& member, std::string_view record, [[maybe_unused]] bool take) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (take && member.is_string()) return std::move(const_cast<Json&>(member).get_ref<std::string&>());
    }
    return ArgKind<T>::read(member, record);
}

// Decodes one argument; the error is the whole invalid-args text.
template <class T>
std::expected<T, std::string> decode_arg(const CommandRequest& req, const Arg<T>& arg, bool take = false) {
    if (std::holds_alternative<RawBody>(req.body)) {
        return std::unexpected(invalid_args(req.name, arg.key, bytes_payload(req.name, arg.key)));
    }
    if constexpr (detail::RefusesRepeats<T>::value) {
        if (auto repeat = repeated_member_within(req.repeats, arg.key))
            return std::unexpected(invalid_args(req.name, arg.key, *repeat));
    }
    const Json& body = std::get<Json>(req.body);
    const Json* member = nullptr;
    if (body.is_object()) {
        auto found = body.find(std::string(arg.key));
        if (found != body.end()) member = &*found;
    }
    if constexpr (detail::IsOptional<T>::value) {
        using Inner = typename detail::IsOptional<T>::Inner;
        if (!member || member->is_null()) return T{};
        auto value = read_arg<Inner>(*member, arg.record, take);
        if (!value) return std::unexpected(invalid_args(req.name, arg.key, value.error()));
        return T{std::move(*value)};
    } else {
        if (!member) return std::unexpected(invalid_args(req.name, arg.key, missing_key(req.name, arg.key)));
        auto value = read_arg<T>(*member, arg.record, take);
        if (!value) return std::unexpected(invalid_args(req.name, arg.key, value.error()));
        return std::move(*value);
    }
}

namespace detail {
template <class... T>
std::expected<std::tuple<T...>, std::string> decode(const CommandRequest& req, [[maybe_unused]] bool take, const Arg<T>&... args) {
    std::tuple<std::expected<T, std::string>...> parts{decode_arg(req, args, take)...};  // braces keep the order
    std::optional<std::string> first_error;
    auto keep_first_error = [&](const auto& part) {
        if (!first_error && !part) first_error = part.error();
    };
    std::apply([&](const auto&... part) { (keep_first_error(part), ...); }, parts);
    if (first_error) return std::unexpected(std::move(*first_error));
    return std::apply([](auto&... part) { return std::tuple<T...>{std::move(*part)...}; }, parts);
}
}  // namespace detail

// Decodes the arguments in the order given; the first that fails gives the answer.
template <class... T>
std::expected<std::tuple<T...>, std::string> decode(const CommandRequest& req, const Arg<T>&... args) {
    return detail::decode(req, false, args...);
}

// The same for a caller that drops the body once its arguments are decoded: texts are moved out of it.
template <class... T>
std::expected<std::tuple<T...>, std::string> decode_taking(CommandRequest& req, const Arg<T>&... args) {
    return detail::decode(req, true, args...);
}

// `optional_number_arg` and `parse_string_list_arg`: the two shared readers of the command layer.
std::expected<std::optional<double>, std::string> optional_number_arg(const CommandRequest& req, std::string_view key);
std::expected<std::optional<std::vector<std::string>>, std::string> parse_string_list_arg(const CommandRequest& req,
                                                                                        std::string_view key);

// ---- state, lock and reply ----

// The text a command that needs the application state answers in migration-error mode.
std::string missing_state(std::string_view command);

// The registered state, or the missing-state text.
std::expected<std::shared_ptr<AppState>, std::string> lookup_state(const CommandRequest& req);

// Compact JSON text resolves the call; a failure rejects it with its text.
void send_command_reply(Responder& responder, Reply reply);
// A plain failure text as the reply's error value.
Reply message_error_reply(std::string text);

// Runs one core operation on the connection under the lock and answers the request.
template <class Work>
void with_database(CommandRequest& req, AppState& state, Work&& work) {
    req.answer(state.with_lock([&](AppState::Guarded& guarded) { return work(guarded.conn); }));
}

// The same for operations that also need the data folder or the staged restore.
template <class Work>
void with_state(CommandRequest& req, AppState& state, Work&& work, Access access = Access::Writes) {
    req.answer(state.with_lock([&](AppState::Guarded& guarded) { return work(guarded); }, access));
}

// Moves the request onto a worker thread in arrival order (App::run_in_order); `work` answers it
// there. A write starts after every command before it, a read after every write before it.
void run_in_order(CommandRequest req, Access access, std::move_only_function<void(CommandRequest)> work);

// The whole road of a command that needs the state: the state is looked up, the arguments are decoded in
// order (the first failure answers without taking the lock), then `work` runs under the lock with the
// guarded state and the decoded values, and its result is the reply. `work` runs on a worker thread,
// after the commands that came before it: the main loop goes on taking requests and sending replies
// (a large journal's rows among them) while it computes; the answer still leaves from the main thread.
// A command that only reads passes Access::ReadsOnly: a failure inside it leaves the lock usable.
// `check` (the decoded values -> Status) runs before the command waits its turn, so an argument it
// refuses (a text past its length) is answered at once and never held in the queue.
template <class Check, class Work, class... T>
void run_checked_on_state(CommandRequest req, Access access, Check&& check, Work&& work, const Arg<T>&... args) {
    auto state = lookup_state(req);
    if (!state) return req.fail(state.error());
    auto decoded = decode(req, args...);
    if (!decoded) return req.fail(decoded.error());
    if (Status checked = std::apply(check, *decoded); !checked) return req.fail(checked.error().display());
    run_in_order(std::move(req), access, [access, state = std::move(*state), work = std::forward<Work>(work),
                                          values = std::move(*decoded)](CommandRequest req) mutable {
        with_state(
            req, *state,
            [&](AppState::Guarded& guarded) {
                return std::apply([&](auto&... value) { return work(guarded, value...); }, values);
            },
            access);
    });
}

// No check before the command waits its turn.
struct NoCheck {
    template <class... V>
    Status operator()(const V&...) const {
        return {};
    }
};

// The same without a check.
template <class Work, class... T>
void run_on_state(CommandRequest req, Access access, Work&& work, const Arg<T>&... args) {
    run_checked_on_state(std::move(req), access, NoCheck{}, std::forward<Work>(work), args...);
}

// A command that may write.
template <class Work, class... T>
void run_with_state(CommandRequest req, Work&& work, const Arg<T>&... args) {
    run_on_state(std::move(req), Access::Writes, std::forward<Work>(work), args...);
}

// A command that only reads.
template <class Work, class... T>
void run_reading_state(CommandRequest req, Work&& work, const Arg<T>&... args) {
    run_on_state(std::move(req), Access::ReadsOnly, std::forward<Work>(work), args...);
}

// The same when `work` needs only the connection.
template <class Work, class... T>
void run_reading_database(CommandRequest req, Work&& work, const Arg<T>&... args) {
    run_reading_state(
        std::move(req),
        [work = std::forward<Work>(work)](AppState::Guarded& guarded, auto&... value) mutable {
            return work(guarded.conn, value...);
        },
        args...);
}

// The trades held for reading in the guarded state, made on first use.
inline HeldTrades& held_trades(AppState::Guarded& guarded) {
    if (!guarded.held_trades) guarded.held_trades = std::make_shared<HeldTrades>();
    return *guarded.held_trades;
}

// The same for the common case: `work` needs only the connection.
template <class Work, class... T>
void run_with_database(CommandRequest req, Work&& work, const Arg<T>&... args) {
    run_with_state(
        std::move(req),
        [work = std::forward<Work>(work)](AppState::Guarded& guarded, auto&... value) mutable {
            return work(guarded.conn, value...);
        },
        args...);
}

// A command that may write and needs only the connection, its arguments checked before it waits its turn.
template <class Check, class Work, class... T>
void run_checked_with_database(CommandRequest req, Check&& check, Work&& work, const Arg<T>&... args) {
    run_checked_on_state(
        std::move(req), Access::Writes, std::forward<Check>(check),
        [work = std::forward<Work>(work)](AppState::Guarded& guarded, auto&... value) mutable {
            return work(guarded.conn, value...);
        },
        args...);
}

// The Downloads folder, or the text that says it could not be found.
std::expected<std::filesystem::path, std::string> downloads_folder(const CommandRequest& req);

// Moves the request onto a worker thread; `work` answers it there.
void run_as_task(CommandRequest req, std::move_only_function<void(CommandRequest)> work);

// For a command whose core operation is still being built: the usual state lookup, argument decoding
// and lock, then one sentence saying so. The real handler replaces the call when its core lands.
template <class... T>
void not_available(CommandRequest req, const Arg<T>&... args) {
    run_with_state(
        std::move(req), [](AppState::Guarded&, auto&...) -> Reply { return message_error_reply(NOT_AVAILABLE_YET); },
        args...);
}

// The same for a task command (`needs_state` as in the command table).
template <class... T>
void not_available_task(CommandRequest req, bool needs_state, const Arg<T>&... args) {
    run_as_task(std::move(req), [needs_state, args...](CommandRequest req) {
        if (needs_state) {
            auto state = lookup_state(req);
            if (!state) return req.fail(state.error());
        }
        auto decoded = decode(req, args...);
        if (!decoded) return req.fail(decoded.error());
        req.fail(NOT_AVAILABLE_YET);
    });
}

}  // namespace quillmark::desktop
