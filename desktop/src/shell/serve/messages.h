#pragma once
// Reading a request's headers and setting its answer.
#include <libsoup/soup.h>

#include <string>
#include <string_view>

namespace quillmark::desktop::shell::serve {

constexpr const char* TEXT = "text/plain; charset=utf-8";

// The header's value, empty when it is not given.
std::string header(SoupMessageHeaders* headers, const char* name);
// How many times a header is given, by any case of its name.
int header_count(SoupMessageHeaders* headers, const char* name);

void respond(SoupServerMessage* msg, int status, std::string_view content_type, std::string_view body);
// The same for a body the response takes over: a large reply is not copied once more.
void respond_taking(SoupServerMessage* msg, int status, const std::string& content_type, std::string body);

}  // namespace quillmark::desktop::shell::serve
