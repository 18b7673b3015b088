#include "platform/keychain/keychain.h"

#include "platform/keychain/keychainerror.h"
#include "platform/keychain/keychainitems.h"
#include "platform/keychain/secretstore.h"

#include <QStringDecoder>

namespace morvane {

namespace {
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

Keychain::Keychain(QString service)
    : m_service(std::move(service))
{
}

std::optional<QString> Keychain::get(const QString &key) const
{
    return read(key).value;
}

KeychainRead Keychain::read(const QString &key) const
{
    KeychainResult result;
    const KeychainStatus status =
        keychainCopyMatching(KeychainQuery{.service = m_service, .account = key, .returnData = true}, &result);
    if (status != keychainSuccess || !result.data)
        return KeychainRead{status, std::nullopt};
    return KeychainRead{status, decodeUtf8(*result.data)};
}

void Keychain::set(const QString &value, const QString &key)
{
    const QByteArray data = value.toUtf8();
    // A write costs the Secret Service a save of the whole keyring to disk: a value the item
    // already holds is not written again.
    if (currentSecretStore().referenceIfHolding(m_service, key, data))
        return;
    KeychainQuery query{.service = m_service, .account = key, .returnData = true};
    KeychainResult stored;
    KeychainStatus status = keychainCopyMatching(query, &stored);
    if (status == keychainSuccess && stored.data == data)
        return;
    if (status == keychainSuccess) {
        status = keychainUpdate(query, data);
    } else if (status == keychainItemNotFound) {
        query.data = data;
        status = keychainAdd(query);
    }
    if (status != keychainSuccess)
        throw KeychainError(status);
}

void Keychain::remove(const QString &key)
{
    const KeychainStatus status = keychainDelete(KeychainQuery{.service = m_service, .account = key});
    if (status != keychainSuccess && status != keychainItemNotFound)
        throw KeychainError(status);
}

} // namespace morvane
