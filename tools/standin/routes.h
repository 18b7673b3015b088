#pragma once

#include "endpoints.h"

#include <vector>

namespace httplib {
class Server;
}

namespace morvane::standin {

class AccountBook;

// Serves each endpoint under "/api/": checks the bearer token where the endpoint needs one,
// reads a POST's multipart form, and sends the answer as JSON.
void installRoutes(httplib::Server &server, std::vector<Endpoint> endpoints, const AccountBook &accounts);

// Answers every request that no route took with a JSON 404; install it last.
void installFallback(httplib::Server &server);

} // namespace morvane::standin
