/*
 * Implements the static store. Each keychain accessor reads or writes one item of a single
 * process-wide keychain, which is opened on first use. Each setting accessor goes through one
 * StoredSettings instance, created when first needed. Every keychain write passes through
 * setKeychainValue, which turns an absent value into a removal and catches keychain errors. The
 * machine identifier has its own item; when that item is missing, the identifier is derived and
 * then stored.
 */
#include "service/preferences.h"

#include "platform/keychain/keychainerror.h"
#include "platform/machine/machineserialnumber.h"
#include "platform/output/diagnostics.h"
#include "platform/settings/setting.h"

#include <QCryptographicHash>
#include <QUuid>

namespace morvane {


Keychain &Preferences::defaultKeychain()
{
    // A function-local static is created on the first call, and that first creation is thread-safe
    // in C++11 and later; every accessor below shares this one object.
    static Keychain keychain(QStringLiteral(MORVANE_BUNDLE_ID));
    return keychain;
}

std::unique_ptr<KeychainView> Preferences::makeKeychainView(std::unique_ptr<SecretStore> store)
{
    // The view is given the same service as the default keychain, so both address the same items;
    // the set passed last holds just the two password keys.
    return std::make_unique<KeychainView>(std::move(store), defaultKeychain().service(),
                                          QSet<QString>{Keys::password, Keys::vpnPassword});
}

void Preferences::prefetchTunnelItems(KeychainView &view)
{
    view.fillInBackground({Keys::server, Keys::vpnUsername, Keys::vpnPassword});
}

// Each getter returns whatever the keychain's get yields for its key; reads are not wrapped in a
// try, unlike the writes.
std::optional<QString> Preferences::token() { return defaultKeychain().get(Keys::token); }
void Preferences::setToken(const std::optional<QString> &value) { setKeychainValue(value, Keys::token); }

std::optional<QString> Preferences::email() { return defaultKeychain().get(Keys::email); }
void Preferences::setEmail(const std::optional<QString> &value) { setKeychainValue(value, Keys::email); }

std::optional<QString> Preferences::password() { return defaultKeychain().get(Keys::password); }
void Preferences::setPassword(const std::optional<QString> &value)
{
    setKeychainValue(value, Keys::password);
}

std::optional<QString> Preferences::server() { return defaultKeychain().get(Keys::server); }
void Preferences::setServer(const std::optional<QString> &value) { setKeychainValue(value, Keys::server); }

std::optional<QString> Preferences::vpnUsername() { return defaultKeychain().get(Keys::vpnUsername); }
void Preferences::setVpnUsername(const std::optional<QString> &value)
{
    setKeychainValue(value, Keys::vpnUsername);
}

std::optional<QString> Preferences::vpnPassword() { return defaultKeychain().get(Keys::vpnPassword); }
void Preferences::setVpnPassword(const std::optional<QString> &value)
{
    setKeychainValue(value, Keys::vpnPassword);
}

// Each pair reads and writes the field of the same name in stored(); the defaults are the struct's
// initialisers, e.g. killSwitch reads true until something is written.
bool Preferences::excludeLocalNetworks() { return stored().excludeLocalNetworks.get(); }
void Preferences::setExcludeLocalNetworks(bool value) { stored().excludeLocalNetworks.set(value); }

bool Preferences::killSwitch() { return stored().killSwitch.get(); }
void Preferences::setKillSwitch(bool value) { stored().killSwitch.set(value); }

VPNProtocol Preferences::vpnProtocol() { return stored().vpnProtocol.get(); }
void Preferences::setVpnProtocol(VPNProtocol value) { stored().vpnProtocol.set(value); }

QString Preferences::countryConnected() { return stored().countryConnected.get(); }
void Preferences::setCountryConnected(const QString &value) { stored().countryConnected.set(value); }

VPNProtocol Preferences::connectedProtocol() { return stored().connectedProtocol.get(); }
void Preferences::setConnectedProtocol(VPNProtocol value) { stored().connectedProtocol.set(value); }

bool Preferences::compactView() { return stored().compactView.get(); }
void Preferences::setCompactView(bool value) { stored().compactView.set(value); }

bool Preferences::onboardingShown() { return stored().onboardingShown.get(); }
void Preferences::setOnboardingShown(bool value) { stored().onboardingShown.set(value); }

bool Preferences::termsShown() { return stored().termsShown.get(); }
void Preferences::setTermsShown(bool value) { stored().termsShown.set(value); }

bool Preferences::updated() { return stored().updated.get(); }
void Preferences::setUpdated(bool value) { stored().updated.set(value); }

qint64 Preferences::configId() { return stored().configId.get(); }
void Preferences::setConfigId(qint64 value) { stored().configId.set(value); }

const Preferences::StoredSettings &Preferences::stored()
{
    // The object is const, so Setting::set must be callable on a const Setting; every setter above
    // relies on that.
    static const StoredSettings settings;
    return settings;
}

void Preferences::setKeychainValue(const std::optional<QString> &value, const QString &key)
{
    try {
        if (value)
            defaultKeychain().set(*value, key);
        else
            defaultKeychain().remove(key);
    } catch (const KeychainError &error) {
        // Only KeychainError is caught. The message names the key but never prints the value.
        printLine(QStringLiteral("Keychain error for ") + key + QStringLiteral(": ") + error.textualDescription());
    }
}

std::optional<QString> Preferences::macSerialNumber()
{
    return machineSerialNumber();
}

QString Preferences::uid()
{
    // A stored identifier always wins, so the derivation below runs only while the item is
    // missing, including after an earlier store that failed.
    if (const std::optional<QString> stored = storedUid())
        return *stored;

    QString identifier;
    const std::optional<QString> serial = macSerialNumber();
    // An absent or empty serial falls back to a random UUID, written in upper case without braces,
    // which differs each time this branch runs.
    if (!serial || serial->isEmpty()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    } else {
        // SHA-256 of the serial's UTF-8 bytes gives 32 bytes. The first 16 are read as a UUID in
        // RFC 4122 byte order, so the same serial always yields the same 36-character, upper-case
        // identifier.
        const QByteArray digest = QCryptographicHash::hash(serial->toUtf8(), QCryptographicHash::Sha256);
        identifier = QUuid::fromRfc4122(digest.left(16)).toString(QUuid::WithoutBraces).toUpper();
        printLine(QStringLiteral("Your UUID is ") + identifier);
    }
    // The identifier is stored before it is returned, so later calls take the first branch; a
    // failed store is swallowed inside storeUid.
    storeUid(identifier);
    return identifier;
}

std::optional<QString> Preferences::storedUid() { return defaultKeychain().get(Keys::uid); }

void Preferences::storeUid(const QString &uid)
{
    try {
        defaultKeychain().set(uid, Keys::uid);
    } catch (const KeychainError &) {
        // The identifier is derived again on the next read.
    }
}

} // namespace morvane
