#pragma once

#include "platform/keychain/keychainitems.h"

#include <QByteArray>
#include <QString>

namespace morvane {

// The tunnel profile takes its password as a persistent reference to a keychain item, not as
// text. This makes sure a generic-password item holds the password and hands back its reference.
// Every keychain refusal is thrown as an OSStatusError.
class VPNKeychain {
public:
    VPNKeychain() = delete;

    // The reference of the item for `service` and `account`, which holds `password` afterwards;
    // the item is added, or rewritten only when its bytes differ.
    static QByteArray persistentReferenceFor(const QString &service, const QString &account,
                                             const QByteArray &password);

private:
    static QByteArray persistentReferenceByAdding(const QString &service, const QString &account,
                                                  const QByteArray &password);
    static QByteArray persistentReferenceByUpdating(const KeychainResult &copyResult, const QString &service,
                                                    const QString &account, const QByteArray &password);
};

} // namespace morvane
