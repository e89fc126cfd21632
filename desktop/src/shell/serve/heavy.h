#pragma once
// Commands whose replies grow with the journal, built a few at a time: a burst of them is answered one
// after another rather than built all together and held in memory.
#include <libsoup/soup.h>

#include <cstddef>
#include <string_view>

namespace quillmark::desktop::shell::serve {

struct Server;

// How many heavy commands may be built or sent at once.
constexpr int MAX_HEAVY_COMMANDS = 2;

// A command waiting for a place among the heavy ones, its body not yet read.
struct WaitingCommand {
    SoupServerMessage* msg;  // referenced and paused while it waits
    goffset length;          // the body it declared, for the deadline it gets once it has a place
};

bool heavy_command(std::string_view name);
// Called with a heavy command's headers: it takes a place, or waits for one with its body unread.
void queue_heavy(Server& server, SoupServerMessage* msg, goffset length);
// The request's place among the heavy commands, if it holds one, goes to the next waiting command.
void give_heavy_place_back(Server& server, SoupServerMessage* msg);
// Drops the waiting commands whose clients have gone, their bodies unread and nothing built for them;
// answers how many.
std::size_t drop_gone_waiters(Server& server);

}  // namespace quillmark::desktop::shell::serve
