// Requests for a host whose address is pinned (the service's API host while the kill switch's
// block stands): they reach the address with no lookup, and TLS still proves the host's name.

#include "service/client.h"

#include "loopbackservice.h"
#include "testcertificate.h"

#include "platform/network/hostaddresspins.h"
#include "platform/network/transporterror.h"
#include "platform/output/diagnostics.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

class ClientPinnedHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        setDiagnosticsSink([this](const QString &line) { printed << line; });
        HostAddressPins::shared().pin(TestCertificate::hostName, {QHostAddress(QHostAddress::LocalHost)});
    }

    void TearDown() override
    {
        HostAddressPins::shared().pin(TestCertificate::hostName, {});
        // The network manager would reuse a TLS connection across trust settings.
        Client::shared().networkAccessManager().clearConnectionCache();
        if (service)
            service->stop();
        setDiagnosticsSink({});
    }

    LoopbackService &start(const TestCertificate &certificate)
    {
        service.emplace(certificate);
        service->setDefaultReply(ScriptedReply::json(R"({"server_domain": "vpn.morvane.test"})"));
        return *service;
    }

    // The endpoint on the service under the pinned name, which no resolver knows.
    QString byName(const QString &path) const
    {
        return QStringLiteral("https://%1:%2/api/%3").arg(TestCertificate::hostName).arg(service->port()).arg(path);
    }

    // Runs one GET and returns its error (none when the reply came).
    std::optional<Error> get(const QString &url)
    {
        std::optional<std::optional<Error>> outcome;
        Client::shared().get(url, true, [&](std::optional<Error> error, std::optional<JSON>) { outcome = error; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        return outcome.value_or(Error{});
    }

    std::optional<LoopbackService> service;
    QStringList printed;
};

TEST_F(ClientPinnedHostTest, APinnedHostIsReachedAtItsAddressUnderItsOwnName)
{
    trustCertificate(TestCertificate::forHostName().certificate());
    LoopbackService &api = start(TestCertificate::forHostName());

    EXPECT_EQ(get(byName(QStringLiteral("config/ipsec/7"))), std::nullopt) << printed.join('\n').toStdString();
    ASSERT_EQ(api.requestCount(), 1);
    const RecordedRequest request = api.requests().first();
    EXPECT_EQ(request.target, "/api/config/ipsec/7");
    EXPECT_EQ(request.headerValues("Host"), QList<QByteArray>{TestCertificate::hostName.toUtf8() + ':'
                                                               + QByteArray::number(api.port())});
    EXPECT_EQ(request.serverName, TestCertificate::hostName.toUtf8()) << "the TLS handshake names the host";
}

// A certificate that is valid for the address but not for the name must not do: the pin says
// where the host is, never who it is.
TEST_F(ClientPinnedHostTest, TheCertificateMustProveTheNameNotTheAddress)
{
    trustCertificate(TestCertificate::trusted().certificate());
    LoopbackService &impostor = start(TestCertificate::trusted());

    const std::optional<Error> error = get(byName(QStringLiteral("config/ipsec/7")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, URLErrorDomain);
    EXPECT_EQ(error->code, -1200) << error->textualDescription().toStdString();
    EXPECT_EQ(impostor.requestCount(), 0);
}

TEST_F(ClientPinnedHostTest, OtherHostsAreLeftAlone)
{
    trustCertificate(TestCertificate::trusted().certificate());
    LoopbackService &other = start(TestCertificate::trusted());

    EXPECT_EQ(get(other.url(QStringLiteral("api/users/me"))), std::nullopt) << printed.join('\n').toStdString();
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_EQ(other.requests().first().headerValues("Host"),
              QList<QByteArray>{"127.0.0.1:" + QByteArray::number(other.port())});
}

} // namespace
