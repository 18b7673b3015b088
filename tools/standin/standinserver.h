#pragma once

#include "accountbook.h"
#include "endpoints.h"
#include "regioncatalog.h"
#include "voucherbook.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
class SSLServer;
}

namespace morvane::standin {

// The stand-in for the service: the API under "/api/" and the web pages, over HTTPS on
// 127.0.0.1, logging one line per request (method, path, status) to standard error.
class StandinServer {
public:
    StandinServer(const std::string &certificatePath, const std::string &privateKeyPath,
                  std::filesystem::path stateFile = {});
    ~StandinServer();

    StandinServer(const StandinServer &) = delete;
    StandinServer &operator=(const StandinServer &) = delete;

    // False when the certificate or the key could not be loaded.
    bool isValid() const;
    // Binds 127.0.0.1 at `port` (0: any free port); the port bound, or nothing.
    std::optional<int> bind(int port);
    // Serves on the calling thread until stop().
    void run();
    bool isRunning() const;
    // Callable from any thread.
    void stop();

private:
    AccountBook m_accounts;
    VoucherBook m_vouchers;
    RegionCatalog m_regions;
    Endpoints m_endpoints{m_accounts, m_vouchers, m_regions}; // the routes hold on to it
    std::unique_ptr<httplib::SSLServer> m_server;
};

} // namespace morvane::standin
