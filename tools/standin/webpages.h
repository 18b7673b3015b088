#pragma once

namespace httplib {
class Server;
}

namespace morvane::standin {

// The web host's pages that the application opens in the browser: the checkout and the
// password reset, as short placeholder pages that show what the application asked for.
void installWebPages(httplib::Server &server);

} // namespace morvane::standin
