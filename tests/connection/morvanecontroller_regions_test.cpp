#include "morvanecontrollerfixture.h"
#include "vpnenvironment.h"

#include "platform/json/decodingerror.h"
#include "platform/vpn/serveraddressbook.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString unknownErrorText = QStringLiteral("The operation couldn\u2019t be completed. (Unknown error error 0.)");

class MorvaneControllerRegionsTest : public MorvaneControllerFixture {
protected:
    MorvaneControllerRegionsTest()
    {
        QObject::connect(controller.get(), &MorvaneController::regionsChanged, &watcher,
                         [this] { serverWhilePublishing.append(Preferences::server()); });
    }

    // Chile first in the service's order, Brazil the nearest.
    static nlohmann::json southAmericaAndAustria()
    {
        return nlohmann::json::array({regionJSON(30, QStringLiteral("Chile"), 40),
                                      regionJSON(10, QStringLiteral("Austria")),
                                      regionJSON(20, QStringLiteral("Brazil"), 10)});
    }

    // What a strict decode of `body` reports.
    static QString decodingErrorOf(const QByteArray &body)
    {
        try {
            VPNRegion::decodeList(body);
        } catch (const DecodingError &error) {
            return error.textualDescription();
        }
        ADD_FAILURE() << "the body decodes";
        return {};
    }

    QObject watcher;
    QList<std::optional<QString>> serverWhilePublishing;
};

TEST_F(MorvaneControllerRegionsTest, TheNearestRegionLeadsAsTheOptimalEntryThenTheRestByName)
{
    const QString optimal = QStringLiteral("Optimal region\n");
    const struct {
        const char *name;
        nlohmann::json reply;
        QStringList names;
        QList<qint64> ids;
    } cases[] = {
        {"equal distances: the first by name wins",
         {regionJSON(1, QStringLiteral("Chile"), 40), regionJSON(2, QStringLiteral("Austria")),
          regionJSON(3, QStringLiteral("Brazil"), 40)},
         {optimal + QStringLiteral("Brazil"), QStringLiteral("Austria"), QStringLiteral("Chile")},
         {3, 2, 1}},
        {"a single region", {regionJSON(1, QStringLiteral("Chile"))}, {optimal + QStringLiteral("Chile")}, {1}},
        {"no distances: the first by name is moved, not copied",
         {regionJSON(1, QStringLiteral("Chile")), regionJSON(2, QStringLiteral("Austria")),
          regionJSON(3, QStringLiteral("Brazil"))},
         {optimal + QStringLiteral("Austria"), QStringLiteral("Brazil"), QStringLiteral("Chile")},
         {2, 3, 1}},
        {"every region with the optimal id goes",
         {regionJSON(1, QStringLiteral("Chile")), regionJSON(7, QStringLiteral("Austria"), 5),
          regionJSON(7, QStringLiteral("Brazil"))},
         {optimal + QStringLiteral("Austria"), QStringLiteral("Chile")},
         {7, 1}},
        {"by scalar value: capitals first, accented and non-BMP initials last",
         {regionJSON(1, QStringLiteral("antarctica")), regionJSON(2, QStringLiteral("\u00d6sterreich")),
          regionJSON(3, QStringLiteral("Zambia")), regionJSON(4, QStringLiteral("Mexico"), 1),
          regionJSON(5, QString::fromUcs4(U"\U0001D538rea")), regionJSON(6, QStringLiteral("\uFF21rea"))},
         {optimal + QStringLiteral("Mexico"), QStringLiteral("Zambia"), QStringLiteral("antarctica"),
          QStringLiteral("\u00d6sterreich"), QStringLiteral("\uFF21rea"), QString::fromUcs4(U"\U0001D538rea")},
         {4, 3, 1, 2, 6, 5}},
    };
    for (const auto &[name, reply, names, ids] : cases) {
        SCOPED_TRACE(name);
        QSignalSpy published(controller.get(), &MorvaneController::regionsChanged);
        loadRegionsWith(reply);
        EXPECT_EQ(regionNames(), names);
        QList<qint64> publishedIds;
        for (const VPNRegion &region : controller->regions())
            publishedIds.append(region.id());
        EXPECT_EQ(publishedIds, ids);
        EXPECT_EQ(published.count(), 4) << "decode, sort, removal, insertion";
    }
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MorvaneControllerRegionsTest, TheOptimalEntryIsTheRegionItselfUnderAPrefixedName)
{
    loadRegionsWith(southAmericaAndAustria());
    const VPNRegion &entry = controller->regions().first();
    EXPECT_EQ(entry.country_name(), QStringLiteral("Optimal region\nBrazil"));
    EXPECT_EQ(entry.id(), 20);
    EXPECT_EQ(entry.server_domain(), serverFor(QStringLiteral("Brazil")));
    EXPECT_EQ(entry.distance(), std::optional<qint64>(10));
    EXPECT_EQ(entry.location().latitude, 48.8566f);
}

TEST_F(MorvaneControllerRegionsTest, TheStoredServerIsKeptWhileOfferedElseTheServicesFirstRegionIsStoredLater)
{
    const struct {
        const char *name;
        std::optional<QString> stored;
        QString server;
        qint64 configId;
    } cases[] = {
        {"nothing stored", std::nullopt, serverFor(QStringLiteral("Chile")), 30},
        {"stored but empty", QString(), serverFor(QStringLiteral("Chile")), 30},
        {"stored and offered", serverFor(QStringLiteral("Austria")), serverFor(QStringLiteral("Austria")), 10},
        {"stored but gone", QStringLiteral("gone.vpn.example.net"), serverFor(QStringLiteral("Chile")), 30},
        {"a match is exact", serverFor(QStringLiteral("Austria")).toUpper(), serverFor(QStringLiteral("Chile")), 30},
    };
    for (const auto &[name, stored, server, configId] : cases) {
        SCOPED_TRACE(name);
        Preferences::setServer(stored);
        Preferences::setConfigId(99);
        serverWhilePublishing.clear();

        loadRegionsWith(southAmericaAndAustria());
        ASSERT_EQ(serverWhilePublishing.size(), 4);
        EXPECT_EQ(serverWhilePublishing.last(), stored) << "stored while the reply was being handled";
        runEventLoopTurns(1);
        EXPECT_EQ(Preferences::server(), server);
        EXPECT_EQ(Preferences::configId(), configId);
        EXPECT_EQ(controller->currentRegion(), std::optional<qint64>(0));
    }
}

TEST_F(MorvaneControllerRegionsTest, AnEmptyListIsPublishedAndNothingIsStored)
{
    loadRegionsWith(southAmericaAndAustria());
    runEventLoopTurns(1);
    Preferences::setServer(QStringLiteral("kept.vpn.example.net"));
    Preferences::setConfigId(77);

    QSignalSpy published(controller.get(), &MorvaneController::regionsChanged);
    loadRegionsWith(nlohmann::json::array());
    runEventLoopTurns(1);
    EXPECT_TRUE(controller->regions().isEmpty());
    EXPECT_EQ(published.count(), 2) << "decode and sort; nothing to put first";
    EXPECT_EQ(Preferences::server(), QStringLiteral("kept.vpn.example.net"));
    EXPECT_EQ(Preferences::configId(), 77);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(MorvaneControllerRegionsTest, AReplyThatIsNotARegionListKeepsTheListReorderedAndStoresNothing)
{
    loadRegionsWith(southAmericaAndAustria());
    runEventLoopTurns(1);
    Preferences::setServer(QStringLiteral("kept.vpn.example.net"));
    Preferences::setConfigId(77);
    printed.clear();

    const QByteArray body = R"({"errors":{"token":["expired"]},"message":"Unauthenticated."})";
    QSignalSpy published(controller.get(), &MorvaneController::regionsChanged);
    loadRegionsWith(ScriptedReply::json(body, 401));
    runEventLoopTurns(1);

    EXPECT_EQ(printed, QStringList{decodingErrorOf(body)});
    // The published optimal entry is still the nearest, so it is put first once more.
    EXPECT_EQ(regionNames(), (QStringList{QStringLiteral("Optimal region\nOptimal region\nBrazil"),
                                          QStringLiteral("Austria"), QStringLiteral("Chile")}));
    EXPECT_EQ(published.count(), 3) << "sort, removal, insertion";
    EXPECT_EQ(Preferences::server(), QStringLiteral("kept.vpn.example.net"));
    EXPECT_EQ(Preferences::configId(), 77);
}

TEST_F(MorvaneControllerRegionsTest, AnArrayWithAMalformedRegionKeepsTheListButStillChoosesFromTheArray)
{
    const struct {
        const char *name;
        const char *field;
        nlohmann::json value;
        QString server; // stored from the first element
        qint64 configId;
    } cases[] = {
        {"a server that is a number", "server_domain", 5, QStringLiteral("5"), 40},
        {"a latitude beyond a 32-bit float", "location", {{"latitude", 1e39}, {"longitude", 0}},
         serverFor(QStringLiteral("Peru")), 40},
        {"an id with a fraction", "id", 40.5, serverFor(QStringLiteral("Peru")), 40},
        {"no city", "city", nullptr, serverFor(QStringLiteral("Peru")), 40},
    };
    for (const auto &[name, field, value, server, configId] : cases) {
        SCOPED_TRACE(name);
        controller = std::make_unique<MorvaneController>();
        loadRegionsWith(southAmericaAndAustria());
        runEventLoopTurns(1);
        printed.clear();

        nlohmann::json reply = {regionJSON(40, QStringLiteral("Peru"), 1), regionJSON(50, QStringLiteral("Angola"))};
        if (value.is_null())
            reply[0].erase(field);
        else
            reply[0][field] = value;
        loadRegionsWith(reply);
        runEventLoopTurns(1);

        EXPECT_EQ(printed, QStringList{decodingErrorOf(dump(reply))});
        EXPECT_TRUE(printed.first().contains(QString::fromLatin1(field))) << printed.first().toStdString();
        EXPECT_EQ(regionNames().size(), 3);
        EXPECT_EQ(Preferences::server(), server);
        EXPECT_EQ(Preferences::configId(), configId);
    }
}

// The kill switch's block lets a server it did not know through at the address the list gives,
// since no name can be looked up behind it; a list that does not decode keeps the one before.
TEST_F(MorvaneControllerRegionsTest, EachListedServersAddressIsKeptForTheKillSwitch)
{
    nlohmann::json reply = southAmericaAndAustria();
    reply[0]["ip"] = "198.51.100.30";
    reply[1]["ip"] = "2001:db8::10";
    reply[2]["ip"] = "";
    loadRegionsWith(reply);
    runEventLoopTurns(1);
    ServerAddressBook &book = ServerAddressBook::shared();
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Chile"))), QHostAddress(QStringLiteral("198.51.100.30")));
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Austria"))), QHostAddress(QStringLiteral("2001:db8::10")));
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Brazil"))), std::nullopt) << "no address is no entry";

    reply[0]["city"] = nullptr;
    loadRegionsWith(reply);
    runEventLoopTurns(1);
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Chile"))), QHostAddress(QStringLiteral("198.51.100.30")));

    loadRegionsWith(nlohmann::json::array({regionJSON(60, QStringLiteral("Peru"))}));
    runEventLoopTurns(1);
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Peru"))), QHostAddress(QStringLiteral("192.0.2.1")));
    EXPECT_EQ(book.addressOf(serverFor(QStringLiteral("Chile"))), std::nullopt) << "the latest list replaces the one before";
    book.replace({});
}

TEST_F(MorvaneControllerRegionsTest, AFailedRequestChangesNothingAndSaysWhy)
{
    loadRegionsWith(southAmericaAndAustria());
    runEventLoopTurns(1);
    Preferences::setServer(QStringLiteral("kept.vpn.example.net"));
    Preferences::setConfigId(77);
    const QStringList before = regionNames();

    const struct {
        const char *name;
        ScriptedReply reply;
    } cases[] = {
        {"not JSON", ScriptedReply::text("<html>Bad gateway</html>", "text/html", 502)},
        {"no body", ScriptedReply::text(QByteArray(), "application/json", 204)},
        {"a bare JSON scalar", ScriptedReply::json("42")},
    };
    for (const auto &[name, reply] : cases) {
        SCOPED_TRACE(name);
        printed.clear();
        QSignalSpy published(controller.get(), &MorvaneController::regionsChanged);
        loadRegionsWith(reply);
        runEventLoopTurns(1);
        EXPECT_EQ(printed, QStringList{QStringLiteral("Error while getting regions: ") + unknownErrorText});
        EXPECT_EQ(published.count(), 0);
    }
    EXPECT_EQ(regionNames(), before);
    EXPECT_EQ(Preferences::server(), QStringLiteral("kept.vpn.example.net"));
    EXPECT_EQ(Preferences::configId(), 77);
}

TEST_F(MorvaneControllerRegionsTest, ATransportFailureIsPrintedTwiceOverAndChangesNothing)
{
    Client::overrideServerPath(ClientLoopbackService::closedServerPath());
    QSignalSpy published(controller.get(), &MorvaneController::regionsChanged);
    controller->loadRegions();
    ASSERT_TRUE(waitForReplies(1));
    runEventLoopTurns(1);

    ASSERT_EQ(printed.size(), 2) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(printed[1].startsWith(QStringLiteral("Error while getting regions: ")));
    const QString description = printed[1].mid(QStringLiteral("Error while getting regions: ").size());
    EXPECT_FALSE(description.isEmpty());
    EXPECT_TRUE(printed[0].contains(description)) << "the client's own line names the same error";
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(Preferences::server(), std::nullopt);
}

TEST_F(MorvaneControllerRegionsTest, AReleasedControllerIgnoresItsReply)
{
    service.enqueueReply("/api/users/me/regions", ScriptedReply::json(dump(southAmericaAndAustria())));
    controller->loadRegions();
    controller.reset();
    ASSERT_TRUE(waitForReplies(1));
    runEventLoopTurns(2);
    EXPECT_EQ(service.requestCount(), 1);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(Preferences::server(), std::nullopt);
    EXPECT_EQ(Preferences::configId(), 0);
}

// Parsing, decoding and ordering a list this large takes a while; meanwhile the main thread's
// event loop keeps turning (a zero-interval timer fires at each turn), so the window goes on
// painting and taking input. Read on the main thread, the list would be published in the turn
// after the reply with no turn in between.
TEST_F(MorvaneControllerRegionsTest, AFiveMegabyteListIsPublishedWholeWhileTheEventLoopKeepsTurning)
{
    const qsizetype regionSize = dump(regionJSON(1, QStringLiteral("Country 1"), 1)).size(); // the smallest kind
    nlohmann::json reply = nlohmann::json::array();
    for (qint64 id = 1; id <= 5 * 1024 * 1024 / regionSize + 1; ++id)
        reply.push_back(regionJSON(id, QStringLiteral("Country %1").arg((id * 7919) % 100003), id % 5000));
    const QByteArray body = dump(reply);
    ASSERT_GE(body.size(), 5 * 1024 * 1024);
    const qsizetype count = qsizetype(reply.size());

    bool arrived = false;
    int turnsWhileRead = 0;
    std::optional<int> turnsBeforePublished;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, &watcher, [&] { turnsWhileRead += arrived ? 1 : 0; });
    QObject::connect(&Client::shared().networkAccessManager(), &QNetworkAccessManager::finished, &watcher,
                     [&] { arrived = true; });
    QObject::connect(controller.get(), &MorvaneController::regionsChanged, &watcher, [&] {
        if (!turnsBeforePublished)
            turnsBeforePublished = turnsWhileRead;
    });
    heartbeat.start();
    loadRegionsWith(ScriptedReply::json(body));

    ASSERT_EQ(controller->regions().size(), count) << "the nearest moved first, nothing lost";
    EXPECT_TRUE(controller->regions().first().country_name().startsWith(QStringLiteral("Optimal region\n")));
    EXPECT_EQ(controller->regions().first().distance(), std::optional<qint64>(0));
    ASSERT_TRUE(turnsBeforePublished.has_value());
    EXPECT_GT(*turnsBeforePublished, 10) << "the list was read in the event loop's own thread";
}

} // namespace
