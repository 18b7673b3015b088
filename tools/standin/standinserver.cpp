#include "standinserver.h"

#include "routes.h"
#include "webpages.h"

#include <httplib.h>

#include <cstdio>

#include <sys/socket.h>

namespace morvane::standin {

namespace {

// Paths carry no secret: the token travels in a header, passwords in the body.
void logRequest(const httplib::Request &request, const httplib::Response &response)
{
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
}

} // namespace

StandinServer::StandinServer(const std::string &certificatePath, const std::string &privateKeyPath,
                             std::filesystem::path stateFile)
    : m_accounts(std::move(stateFile)),
      m_server(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), privateKeyPath.c_str()))
{
    installRoutes(*m_server, m_endpoints.all(), m_accounts);
    installWebPages(*m_server);
    installFallback(*m_server);
    m_server->set_logger(logRequest);
    // httplib's default shares the port (SO_REUSEPORT), so a second stand-in would bind it too
    // and take half the connections; only a port left in TIME_WAIT is to be taken over.
    m_server->set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

StandinServer::~StandinServer() = default;

bool StandinServer::isValid() const
{
    return m_server->is_valid();
}

std::optional<int> StandinServer::bind(int port)
{
    const std::string loopback = "127.0.0.1";
    if (port == 0) {
        const int bound = m_server->bind_to_any_port(loopback);
        return bound > 0 ? std::optional<int>(bound) : std::nullopt;
    }
    return m_server->bind_to_port(loopback, port) ? std::optional<int>(port) : std::nullopt;
}

void StandinServer::run()
{
    m_server->listen_after_bind();
}

bool StandinServer::isRunning() const
{
    return m_server->is_running();
}

void StandinServer::stop()
{
    m_server->stop();
}

} // namespace morvane::standin
