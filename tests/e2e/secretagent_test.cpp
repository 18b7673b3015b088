// The secret agent against the real NetworkManager when the application's connection is changed
// from outside (nmcli, a desktop's VPN editor) and then started without the application saving it
// first, as an on-demand start does. Run by tests/e2e/tunnel-lab inside the client's namespaces.

#include "tunnelfixture.h"

#include "platform/keychain/secretstore.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDirIterator>

using namespace morvane;
using namespace morvane::test;

namespace {

using namespace std::chrono_literals;

class SecretAgentTest : public TunnelTest {
protected:
    // Runs nmcli with `arguments` and waits for it, within a bound; true when it succeeded.
    bool nmcli(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("nmcli"), arguments);
        QSignalSpy finished(&process, &QProcess::finished);
        const bool succeeded = finished.wait(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!succeeded)
            ADD_FAILURE() << "nmcli " << arguments.join(u' ').toStdString() << ": "
                          << process.readAllStandardError().toStdString();
        return succeeded;
    }

    // One of NetworkManager's methods on the application's connection; the reply.
    static QDBusMessage callOnTheConnection(const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage lookup = connectionLookup();
        EXPECT_EQ(lookup.type(), QDBusMessage::ReplyMessage) << lookup.errorMessage().toStdString();
        if (lookup.type() != QDBusMessage::ReplyMessage)
            return lookup;
        QDBusMessage call = QDBusMessage::createMethodCall(NetworkManagerDBus::service,
                                                           lookup.arguments().first().value<QDBusObjectPath>().path(),
                                                           NetworkManagerDBus::connectionInterface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    // Connects once, so that the connection exists as the application saved it, and stops again.
    // NetworkManager would keep the password it was handed until it restarts (and write it into
    // the connection's file when the connection stops leaving it to the agent); the application
    // makes it forget the password, so the next start has to ask the agent.
    void saveTheConnectionByConnecting()
    {
        connectThroughTheTunnel();
        controller.doConnect();
        ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 15s)) << printedText();
    }

    // Starts the tunnel without saving it first and waits for the start to end; the error it ended with.
    std::optional<Error> startWithoutSaving()
    {
        const size_t seenBefore = statuses.size();
        EXPECT_EQ(VPNManager::shared().connection().startVPNTunnel(), std::nullopt);
        const auto ended = [&] {
            return std::find(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Disconnected)
                != statuses.end();
        };
        EXPECT_TRUE(QTest::qWaitFor(ended, 30000)) << printedText();
        EXPECT_EQ(std::find(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Connected), statuses.end())
            << "the tunnel came up";
        return VPNManager::shared().connection().lastDisconnectError();
    }

    // What a desktop's VPN editor writes when a person picks another way of keeping the password:
    // from then on NetworkManager stores the password it holds in the connection's file.
    void keepThePasswordInTheConnectionsFile()
    {
        const QString uuid = NetworkManagerProfile::connectionUuid(NetworkManagerVPNBackend::currentUserName());
        ASSERT_TRUE(nmcli({QStringLiteral("connection"), QStringLiteral("modify"), uuid, QStringLiteral("+vpn.data"),
                           QStringLiteral("password-flags=0")}));
        ASSERT_TRUE(storedConnections().contains(QStringLiteral("password-flags=0"))) << storedConnections().toStdString();
    }

    // The files under NetworkManager's folders that hold `secret`.
    static QStringList networkManagerFilesHolding(const QString &secret)
    {
        QStringList holding;
        for (const QString &folder : {QStringLiteral("/etc/NetworkManager"), QStringLiteral("/run/NetworkManager"),
                                      QStringLiteral("/var/lib/NetworkManager")}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
                    holding << file.fileName();
            }
        }
        return holding;
    }
};

// What a desktop's VPN editor writes when a person picks another way of keeping the password:
// NetworkManager would store whatever the agent hands it in the connection's file.
TEST_F(SecretAgentTest, APasswordNoLongerLeftToTheAgentIsRefusedAndWrittenNowhere)
{
    saveTheConnectionByConnecting();
    ASSERT_NO_FATAL_FAILURE(keepThePasswordInTheConnectionsFile());

    const std::optional<Error> error = startWithoutSaving();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->description.contains(QStringLiteral("changed outside the application"))) << error->description.toStdString();
    const QString password = labValue("MORVANE_E2E_EAP_PASSWORD");
    const QStringList holding = networkManagerFilesHolding(password);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(u' ').toStdString();
}

// A start that failed was handed the password all the same: it is not left with NetworkManager
// to be written out when the connection is changed later.
TEST_F(SecretAgentTest, ThePasswordHandedToAFailedStartIsWrittenNowhereLater)
{
    const QString password = QStringLiteral("not-the-password-%1").arg(QCoreApplication::applicationPid());
    answerWithPassword(password);
    controller.doConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusesSinceConnecting().size() >= 2; }, 30000)) << printedText();
    ASSERT_EQ(statusesSinceConnecting(), (std::vector<qint64>{VPNStatus::Connecting, VPNStatus::Disconnected}));

    ASSERT_NO_FATAL_FAILURE(keepThePasswordInTheConnectionsFile());
    const QStringList holding = networkManagerFilesHolding(password);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(u' ').toStdString();
}

// The reference in the connection's user data pointed at another of the application's items: the
// agent reads nothing by it, and that item's secret goes nowhere.
TEST_F(SecretAgentTest, AReferenceToAnotherKeychainItemIsRefused)
{
    saveTheConnectionByConnecting();
    const QString accountPassword = QStringLiteral("the-account-password-%1").arg(QCoreApplication::applicationPid());
    Preferences::setPassword(accountPassword);
    StoredSecret item;
    ASSERT_EQ(currentSecretStore().find(QStringLiteral(MORVANE_BUNDLE_ID), QStringLiteral("password"), &item), keychainSuccess);
    // nmcli does not edit the user data; anything that speaks D-Bus does.
    const QDBusMessage current = callOnTheConnection(QStringLiteral("GetSettings"));
    ASSERT_EQ(current.arguments().size(), 1);
    auto settings = qdbus_cast<ConnectionSettings>(current.arguments().first().value<QDBusArgument>());
    StringDictionary user = NetworkManagerProfile::stringDictionary(settings[QStringLiteral("user")][QStringLiteral("data")]);
    user.insert(NetworkManagerProfile::passwordReferenceKey, QString::fromLatin1(item.persistentReference.toBase64()));
    settings[QStringLiteral("user")][QStringLiteral("data")] = QVariant::fromValue(user);
    callOnTheConnection(QStringLiteral("Update"), QVariantList{QVariant::fromValue(settings)});
    ASSERT_TRUE(storedConnections().contains(QString::fromLatin1(item.persistentReference.toBase64())))
        << storedConnections().toStdString();

    const std::optional<Error> error = startWithoutSaving();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->description.contains(QStringLiteral("other than the VPN password"))) << error->description.toStdString();
    for (const QString &secret : {accountPassword, labValue("MORVANE_E2E_EAP_PASSWORD")}) {
        const QStringList holding = networkManagerFilesHolding(secret);
        EXPECT_TRUE(holding.isEmpty()) << holding.join(u' ').toStdString();
    }
}

} // namespace
