#pragma once
// The launch's token, and the page files served to those who bring it.
#include <libsoup/soup.h>

#include <string>

namespace quillmark::desktop::shell::serve {

struct Server;

// Compares in time independent of where the texts differ.
bool same_token(const std::string& given, const std::string& token);
// The token a request brings in its cookie, or in its query.
std::string cookie_token(SoupMessageHeaders* headers);
std::string query_token(GHashTable* query);

// Answers with the page file at `path`, the bridge injected into a document; `set_cookie` hands the
// token over as a cookie, for the page's later requests.
void serve_page_file(Server& server, SoupServerMessage* msg, std::string path, const std::string& host, bool set_cookie);

}  // namespace quillmark::desktop::shell::serve
