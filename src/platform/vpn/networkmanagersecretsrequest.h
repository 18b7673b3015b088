#pragma once

#include "platform/error/error.h"
#include "platform/vpn/networkmanagerdbus.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace morvane {

// Why the agent gives NetworkManager no secrets: the agent error NetworkManager is answered
// with, and the reason.
struct SecretsRefusal {
    QString errorName;
    Error error;
    // The request was for the application's own connection, so its start fails for this reason.
    bool concernsOurConnection = false;
};

// A GetSecrets request that the agent answers: the password of the application's connection,
// for as long as the connection still leaves that password to the agent. Anything can change a
// connection while it is not running (a desktop's VPN editor, nmcli), so every request is judged
// by the connection it carries, not by what the application once saved.
struct NetworkManagerSecretsRequest {
    // NetworkManager's GetSecrets flags.
    static constexpr uint allowInteraction = 0x1;
    static constexpr uint requestNew = 0x2;

    // The reference the connection's user data carries; it is handed only to the item it names
    // when that item is the application's VPN password.
    QByteArray passwordReference;
    // Whether NetworkManager lets the agent ask the person anything, such as unlocking the keyring.
    bool mayPrompt = false;

    // The request for the secrets of `settingName` in `connection`, with `flags`, as the agent of
    // the connection `uuid` sees it.
    static std::variant<NetworkManagerSecretsRequest, SecretsRefusal> from(const ConnectionSettings &connection,
                                                                           const QString &settingName, uint flags,
                                                                           const QString &uuid);
};

} // namespace morvane
