#pragma once

#include <QString>

#include <chrono>

namespace morvane {

// Finds out cheaply whether the Secret Service certainly holds no item of ours for a service and
// account: no such item, locked or not, and a default keyring that is missing or unlocked (a
// locked one may hide its items). Anything else, a service that can't be reached within the limit
// included, leaves the question open. It takes a few messages over a short-lived connection of its
// own, and neither libsecret nor GIO, which a first start would otherwise load only to learn that
// nothing is stored. Safe from any thread, also before the application object exists.
class SecretServiceProbe {
public:
    // `limit` bounds each message. It is short: a service that is slow to answer, or still
    // starting, is left to the store, which waits for it longer.
    explicit SecretServiceProbe(std::chrono::milliseconds limit = std::chrono::milliseconds(250)) : m_limit(limit) {}

    bool certainlyAbsent(const QString &service, const QString &account) const;

private:
    std::chrono::milliseconds m_limit;
};

} // namespace morvane
