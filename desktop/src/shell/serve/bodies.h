#pragma once
// The bodies of commands, gathered as they arrive, and the share of memory large ones hold at once:
// bounded by the app's body budget, and given up by a large body that trickles in while another needs
// the room.
#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "body_budget.h"

namespace quillmark::desktop::shell::serve {

struct Server;

// After a request this large, memory the allocator kept is handed back to the system.
constexpr std::size_t LARGE_BODY = 1024 * 1024;

// The body of a command, gathered as it arrives. The buffer starts small and grows with the bytes that
// came, never past the length the headers declared: a client announcing gigabytes and sending a byte
// costs a byte. A body sent in chunks is counted as it comes, and dropped once past the limit. Memory
// the system will not give refuses the request; it never ends the app. Filling tens of megabytes of
// fresh memory is not cheap (a page fault every 4 KiB), so a large buffer asks for huge pages.
struct GatheredBody {
    Server* server = nullptr;
    SoupServerMessage* msg = nullptr;  // the message whose data this is: it outlives the body
    std::string connection;            // the connection's key and serial, to find it again
    std::uint64_t serial = 0;
    std::string bytes;
    goffset declared = 0;  // the Content-Length, or 0 for a body sent in chunks
    goffset limit = 0;
    std::string refusal;  // the command's answer to a body past its limit
    bool too_large = false;
    bool out_of_memory = false;
    // The body's share of the memory large bodies hold at once: taken with the headers for a large
    // body of a given length, and grown as the bytes arrive for one sent in chunks.
    std::optional<BodyBudget::Ticket> ticket;

    ~GatheredBody();
};

// Starts gathering the request's body of `length` (0 when sent in chunks), refused past `limit` with
// `refusal`.
GatheredBody* gather_body(Server& server, SoupServerMessage* msg, goffset length, goffset limit,
                          std::string_view refusal);
// The body gathered for the request, if any.
GatheredBody* gathered_body(SoupServerMessage* msg);
// A large body's share of the budget, taken from the slow holders when the bound is reached.
std::optional<BodyBudget::Ticket> admit_body(Server& server, std::uint64_t bytes);

}  // namespace quillmark::desktop::shell::serve
