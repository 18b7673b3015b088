#pragma once

#include "platform/keychain/keychain.h"
#include "platform/keychain/keychainview.h"
#include "platform/settings/setting.h"
#include "service/vpnprotocol.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace morvane {

// Everything the program keeps across runs: credentials as keychain items, plain settings as
// user defaults. Only static members; this is the one place where keys, types and defaults live.
class Preferences {
public:
    Preferences() = delete;

    // Names of stored values. `vpnProtocol` here is not the key of the vpnProtocol setting, and
    // `reconnect` and `sharedSecret` name nothing that is stored.
    struct Keys {
        Keys() = delete;
        static inline const QString onboardingShown = QStringLiteral("onboardingShown");
        static inline const QString termsShown = QStringLiteral("termsShown");
        static inline const QString reconnect = QStringLiteral("reconnect");
        static inline const QString token = QStringLiteral("token");
        static inline const QString email = QStringLiteral("email");
        static inline const QString uid = QStringLiteral("uid");
        static inline const QString server = QStringLiteral("server");
        static inline const QString password = QStringLiteral("password");
        static inline const QString vpnProtocol = QStringLiteral("vpnProtocol");
        static inline const QString vpnPassword = QStringLiteral("vpnPassword");
        static inline const QString vpnUsername = QStringLiteral("vpnUsername");
        static inline const QString sharedSecret = QStringLiteral("sharedSecret");
        static inline const QString updated = QStringLiteral("updated");
        static inline const QString configId = QStringLiteral("configId");
    };

    // The keychain items live under this service, the application's identity.
    static Keychain &defaultKeychain();
    static inline const QString keychainGroupName = QStringLiteral(MORVANE_BUNDLE_ID);

    // The program's own items as a view in front of `store`, so that reading one costs no round
    // trip once it is known. The passwords are not kept in memory: the account's is read only to
    // log in at start, the tunnel's only when the system's VPN service asks for it.
    static std::unique_ptr<KeychainView> makeKeychainView(std::unique_ptr<SecretStore> store);
    // The items that a region load and a connect read, besides the login's: read into `view` on
    // its own thread, so that none of them waits for the keychain on the UI thread.
    static void prefetchTunnelItems(KeychainView &view);

    // Keychain items. Setting nothing removes the item; the empty string is kept as an empty item.
    static std::optional<QString> token();
    static void setToken(const std::optional<QString> &value);
    static std::optional<QString> email();
    static void setEmail(const std::optional<QString> &value);
    static std::optional<QString> password();
    static void setPassword(const std::optional<QString> &value);
    static std::optional<QString> server();
    static void setServer(const std::optional<QString> &value);
    static std::optional<QString> vpnUsername();
    static void setVpnUsername(const std::optional<QString> &value);
    static std::optional<QString> vpnPassword();
    static void setVpnPassword(const std::optional<QString> &value);

    // The settings themselves, for screens that bind a control to one: every write through any
    // of them is announced to all readers of its key.
    struct StoredSettings {
        Setting<bool> excludeLocalNetworks{QStringLiteral("ExcludeLocalNetworks"), true};
        Setting<bool> killSwitch{QStringLiteral("KillSwitch"), true};
        Setting<VPNProtocol> vpnProtocol{QStringLiteral("VPNProtocol"), VPNProtocol::Optimal};
        Setting<QString> countryConnected{QStringLiteral("CountryConnected"), QStringLiteral("VPN")};
        Setting<VPNProtocol> connectedProtocol{QStringLiteral("ConnectedVPNProtocol"), VPNProtocol::Optimal};
        Setting<bool> compactView{QStringLiteral("CompactView"), true};
        Setting<bool> onboardingShown{QStringLiteral("onboardingShown"), false};
        Setting<bool> termsShown{QStringLiteral("termsShown"), false};
        Setting<bool> updated{QStringLiteral("updated"), false};
        Setting<qint64> configId{QStringLiteral("configId"), 0};
    };
    // Created once, on first use.
    static const StoredSettings &stored();

    // Settings.
    static bool excludeLocalNetworks();
    static void setExcludeLocalNetworks(bool value);
    static bool killSwitch();
    static void setKillSwitch(bool value);
    static VPNProtocol vpnProtocol();
    static void setVpnProtocol(VPNProtocol value);
    static QString countryConnected();
    static void setCountryConnected(const QString &value);
    static VPNProtocol connectedProtocol();
    static void setConnectedProtocol(VPNProtocol value);
    static bool compactView();
    static void setCompactView(bool value);
    static bool onboardingShown();
    static void setOnboardingShown(bool value);
    static bool termsShown();
    static void setTermsShown(bool value);
    static bool updated();
    static void setUpdated(bool value);
    static qint64 configId();
    static void setConfigId(qint64 value);

    // The machine's serial number, or nothing.
    static std::optional<QString> macSerialNumber();
    // The identifier the service binds a new account to: the stored one, else derived from the
    // machine's serial number (so it survives reinstallation), else random; stored before it is
    // returned. Always yields one.
    static QString uid();

private:
    // Every write of a keychain item goes through here: a refused write is printed and otherwise
    // ignored, leaving the old item as it was.
    static void setKeychainValue(const std::optional<QString> &value, const QString &key);

    // The machine identifier's item. Only the identifier's derivation writes it, and a refused
    // write is not reported.
    static std::optional<QString> storedUid();
    static void storeUid(const QString &uid);
};

} // namespace morvane
