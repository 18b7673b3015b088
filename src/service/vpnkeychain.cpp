#include "service/vpnkeychain.h"

#include "platform/keychain/secretstore.h"
#include "service/osstatuserror.h"

namespace morvane {

QByteArray VPNKeychain::persistentReferenceFor(const QString &service, const QString &account,
                                               const QByteArray &password)
{
    // Storing the password just before this call taught the program's view of its items what the
    // item holds: then its reference is known without a round trip to the keychain.
    if (const std::optional<QByteArray> known = currentSecretStore().referenceIfHolding(service, account, password))
        return *known;
    const KeychainQuery query{
        .service = service, .account = account, .returnData = true, .returnPersistentReference = true};
    KeychainResult result;
    const KeychainStatus status = keychainCopyMatching(query, &result);
    if (status == keychainItemNotFound)
        return persistentReferenceByAdding(service, account, password);
    if (status != keychainSuccess)
        throw OSStatusError(status);
    return persistentReferenceByUpdating(result, service, account, password);
}

QByteArray VPNKeychain::persistentReferenceByAdding(const QString &service, const QString &account,
                                                    const QByteArray &password)
{
    const KeychainQuery attributes{
        .service = service, .account = account, .data = password, .returnPersistentReference = true};
    KeychainResult result;
    const KeychainStatus status = keychainAdd(attributes, &result);
    if (status != keychainSuccess)
        throw OSStatusError(status);
    return result.persistentReference.value_or(QByteArray());
}

// A successful lookup that asked for both always carries the data and the reference.
QByteArray VPNKeychain::persistentReferenceByUpdating(const KeychainResult &copyResult, const QString &service,
                                                      const QString &account, const QByteArray &password)
{
    const QByteArray reference = copyResult.persistentReference.value_or(QByteArray());
    if (copyResult.data == password)
        return reference;
    const KeychainStatus status = keychainUpdate(KeychainQuery{.service = service, .account = account}, password);
    if (status != keychainSuccess)
        throw OSStatusError(status);
    // An update keeps the item, so the reference found before still names it.
    return reference;
}

} // namespace morvane
