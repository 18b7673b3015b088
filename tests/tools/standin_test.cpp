// The development stand-in, met by the real client: what the application needs of the service
// must decode and behave as the application expects.
#include "multipartform.h"
#include "standinserver.h"

#include "testcertificate.h"

#include "connection/vpnregion.h"
#include "service/client.h"
#include "service/multipartformbody.h"
#include "service/preferences.h"

#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace morvane;
using namespace morvane::standin;
using namespace morvane::test;

namespace {

// The arguments one completion was given.
struct Reply {
    std::optional<Error> error;
    std::optional<JSON> json;
    std::optional<QByteArray> data;
    std::optional<qint64> status;
};

class StandinTest : public testing::Test {
protected:
    void SetUp() override
    {
        const TestCertificate &certificate = TestCertificate::trusted();
        trustCertificate(certificate.certificate());
        m_server = std::make_unique<StandinServer>(certificate.certificatePath().toStdString(),
                                                   certificate.privateKeyPath().toStdString());
        ASSERT_TRUE(m_server->isValid());
        const std::optional<int> port = m_server->bind(0);
        ASSERT_TRUE(port);
        m_thread = std::thread([server = m_server.get()] { server->run(); });
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_server->isRunning(); }, 5000));
        Client::overrideServerPath(QStringLiteral("https://127.0.0.1:%1/api/").arg(*port));
    }

    void TearDown() override
    {
        Client::shared().networkAccessManager().clearConnectionCache();
        Client::overrideServerPath({});
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    // Waits for the completion that `send` hands to the client.
    static Reply await(const std::function<void(Reply &reply, bool &done)> &send)
    {
        Reply reply;
        bool done = false;
        send(reply, done);
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000)) << "no completion ran";
        return reply;
    }

    static Reply logIn(const QString &email, const QString &password)
    {
        return await([&](Reply &reply, bool &done) {
            Client::shared().loginWithEmail(email, password, [&](auto error, auto json) {
                reply = {error, json, {}, {}};
                done = true;
            });
        });
    }

    static Reply redeem(const QString &code)
    {
        return await([&](Reply &reply, bool &done) {
            Client::shared().redeemCodeByEmail(QString::fromStdString(AccountBook::demoEmail), code,
                                               [&](auto error, auto json, auto status) {
                                                   reply = {error, json, {}, status};
                                                   done = true;
                                               });
        });
    }

    static void logInAsDemo()
    {
        const Reply reply = logIn(QString::fromStdString(AccountBook::demoEmail),
                                  QString::fromStdString(AccountBook::demoPassword));
        ASSERT_TRUE(reply.json);
        Preferences::setToken((*reply.json)["access_token"].string());
        Preferences::setEmail(QString::fromStdString(AccountBook::demoEmail));
    }

private:
    std::unique_ptr<StandinServer> m_server;
    std::thread m_thread;
};

TEST_F(StandinTest, DemoAccountLogsInAndOnlyWithItsPassword)
{
    const Reply accepted = logIn(QStringLiteral("demo@morvane.test"), QStringLiteral("demo1234"));
    ASSERT_TRUE(accepted.json);
    EXPECT_FALSE((*accepted.json)["errors"].exists());
    EXPECT_EQ((*accepted.json)["access_token"].string().value_or(QString()).size(), 64);

    const Reply refused = logIn(QStringLiteral("demo@morvane.test"), QStringLiteral("demo12345"));
    ASSERT_TRUE(refused.json);
    EXPECT_TRUE((*refused.json)["errors"].exists());
    EXPECT_EQ((*refused.json)["message"].string(), QStringLiteral("The e-mail address or the password is incorrect."));
}

TEST_F(StandinTest, SignUpMakesAnAccountOnceForEachAddress)
{
    const auto signUp = [] {
        return await([](Reply &reply, bool &done) {
            Client::shared().associateUser(QStringLiteral("new@morvane.test"), QStringLiteral("secret1"),
                                           QStringLiteral("uid"), [&](auto error, auto json) {
                                               reply = {error, json, {}, {}};
                                               done = true;
                                           });
        });
    };
    const Reply first = signUp();
    ASSERT_TRUE(first.json);
    EXPECT_FALSE((*first.json)["errors"].exists());
    EXPECT_FALSE((*first.json)["access_token"].stringValue().isEmpty());

    const Reply again = signUp();
    ASSERT_TRUE(again.json);
    EXPECT_TRUE((*again.json)["errors"].exists());
    EXPECT_EQ((*again.json)["message"].string(), QStringLiteral("The email has already been taken."));

    const Reply login = logIn(QStringLiteral("new@morvane.test"), QStringLiteral("secret1"));
    ASSERT_TRUE(login.json);
    EXPECT_FALSE((*login.json)["errors"].exists());
}

TEST_F(StandinTest, RegionListDecodesAndEachRegionHasItsOwnConfiguration)
{
    logInAsDemo();
    const Reply list = await([](Reply &reply, bool &done) {
        Client::shared().userRegionsWithData([&](auto error, auto json, auto data) {
            reply = {error, json, data, {}};
            done = true;
        });
    });
    ASSERT_TRUE(list.data);
    const QList<VPNRegion> regions = VPNRegion::decodeList(*list.data);
    EXPECT_GE(regions.size(), 40);
    QSet<qint64> ids;
    for (const VPNRegion &region : regions) {
        ids.insert(region.id());
        EXPECT_EQ(region.country_code(), region.country_code().toUpper());
        EXPECT_TRUE(region.distance());
    }
    EXPECT_EQ(ids.size(), regions.size());

    const VPNRegion &region = regions.at(regions.size() / 2);
    const Reply configuration = await([&](Reply &reply, bool &done) {
        Client::shared().IPSecConfiguration(QString::number(region.id()), [&](auto error, auto json) {
            reply = {error, json, {}, {}};
            done = true;
        });
    });
    ASSERT_TRUE(configuration.json);
    EXPECT_EQ((*configuration.json)["server_domain"].string(), region.server_domain());
    EXPECT_FALSE((*configuration.json)["radius_login"].stringValue().isEmpty());
    EXPECT_FALSE((*configuration.json)["radius_password"].stringValue().isEmpty());
}

TEST_F(StandinTest, VoucherWorksOnceAndOtherCodesCarryTheirResultCodes)
{
    struct Case {
        QString code;
        qint64 status;
        QString resultCode;
    };
    const Case cases[] = {
        {QStringLiteral("MORVANE-DEMO"), 200, QString()},
        {QStringLiteral("MORVANE-DEMO"), 400, QStringLiteral("E0142")},
        {QStringLiteral("NO-SUCH-CODE"), 400, QStringLiteral("E0141")},
        {QStringLiteral("MORVANE-WITHDRAWN"), 400, QStringLiteral("E0143")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.code.toStdString());
        const Reply reply = redeem(each.code);
        ASSERT_TRUE(reply.json);
        EXPECT_EQ(reply.status, each.status);
        EXPECT_EQ((*reply.json)["code"].stringValue(), each.resultCode);
    }
}

TEST_F(StandinTest, UnknownTokenEndsTheSessionOnTheClient)
{
    Preferences::setToken(QStringLiteral("not-a-token"));
    Preferences::setEmail(QStringLiteral("demo@morvane.test"));
    bool completed = false;
    Client::shared().userCurrentPlan([&](auto, auto) { completed = true; });
    EXPECT_TRUE(QTest::qWaitFor([] { return !Preferences::token(); }, 5000));
    EXPECT_FALSE(Preferences::email());
    EXPECT_FALSE(completed);
}

TEST_F(StandinTest, PlanAndTrialAnswerAsTheCaptionExpects)
{
    logInAsDemo();
    const Reply plan = await([](Reply &reply, bool &done) {
        Client::shared().userCurrentPlan([&](auto error, auto json) {
            reply = {error, json, {}, {}};
            done = true;
        });
    });
    ASSERT_TRUE(plan.json);
    EXPECT_EQ((*plan.json)["status"].string(), QStringLiteral("active"));
    EXPECT_FALSE((*plan.json)["name"].stringValue().isEmpty());

    const Reply trial = await([](Reply &reply, bool &done) {
        Client::shared().isTrialPossible(QStringLiteral("String"), [&](auto error, auto json) {
            reply = {error, json, {}, {}};
            done = true;
        });
    });
    ASSERT_TRUE(trial.json);
    EXPECT_EQ((*trial.json)["isTrialPossible"].stringValue(), QStringLiteral("true"));
}

TEST(StandinMultipartForm, ReadsTheClientsBodiesAndRefusesBrokenOnes)
{
    const std::string boundary = Client::boundary.toStdString();
    MultipartFormBody clientBody(Client::boundary);
    clientBody.appendPart(QStringLiteral("email"), QStringLiteral("a@b.test"));
    clientBody.appendPart(QStringLiteral("empty"), QString());
    clientBody.appendPart(QStringLiteral("lines"), QStringLiteral("one\r\ntwo"));
    const std::optional<FormFields> fields = parseMultipartForm(clientBody.closed().toStdString(), boundary);
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (FormFields{{"email", "a@b.test"}, {"empty", ""}, {"lines", "one\r\ntwo"}}));

    const std::string delimiter = "\r\n--" + boundary;
    const std::string part = delimiter + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv";
    struct Case {
        const char *what;
        std::string body;
        std::optional<FormFields> expected;
    };
    const Case cases[] = {
        {"no parts", delimiter + "--\r\n", FormFields{}},
        {"no line break before the first delimiter", part.substr(2) + delimiter + "--", FormFields{{"k", "v"}}},
        {"no closing delimiter", part, std::nullopt},
        {"a part without a name", delimiter + "\r\nContent-Disposition: form-data\r\n\r\nv" + delimiter + "--", std::nullopt},
        {"a part without a blank line", delimiter + "\r\nContent-Disposition: form-data; name=\"k\"" + part + delimiter + "--",
         std::nullopt},
        {"another boundary", "\r\n--other\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--other--", std::nullopt},
    };
    for (const Case &each : cases)
        EXPECT_EQ(parseMultipartForm(each.body, boundary), each.expected) << each.what;

    EXPECT_EQ(boundaryOf("multipart/form-data; boundary=" + boundary), boundary);
    EXPECT_EQ(boundaryOf("multipart/form-data; boundary=\"quoted\""), "quoted");
    EXPECT_EQ(boundaryOf("application/json"), std::nullopt);
}

} // namespace
