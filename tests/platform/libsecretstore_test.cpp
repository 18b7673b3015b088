#include "platform/keychain/keychain.h"
#include "platform/keychain/keychainerror.h"
#include "platform/keychain/secretservice/libsecretstore.h"
#include "platform/keychain/secretserviceprobe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// Points the session bus at a socket nobody listens on for as long as it lives. The bus
// connection is only kept once it succeeds, so this holds for every later connection attempt.
class NoSessionBus {
public:
    NoSessionBus()
        : m_previous(qgetenv("DBUS_SESSION_BUS_ADDRESS")), m_hadPrevious(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.filePath(QStringLiteral("no-bus")).toUtf8());
    }
    ~NoSessionBus()
    {
        if (m_hadPrevious)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previous);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
    bool m_hadPrevious;
};

TEST(LibsecretStore, WithoutASecretServiceEveryOperationAnswersNotAvailable)
{
    const NoSessionBus noBus;
    LibsecretStore store;
    const QString service = QStringLiteral("app.morvane.tests");
    StoredSecret found;
    QByteArray reference;
    EXPECT_EQ(store.find(service, QStringLiteral("token"), &found), keychainNotAvailable);
    EXPECT_EQ(store.add(service, QStringLiteral("token"), "abc", &reference), keychainNotAvailable);
    EXPECT_EQ(store.update(service, QStringLiteral("token"), "abc"), keychainNotAvailable);
    EXPECT_EQ(store.remove(service, QStringLiteral("token")), keychainNotAvailable);
    EXPECT_TRUE(reference.isEmpty());
    EXPECT_FALSE(SecretServiceProbe().certainlyAbsent(service, QStringLiteral("token")));
}

} // namespace
