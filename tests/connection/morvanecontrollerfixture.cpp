#include "morvanecontrollerfixture.h"

#include "vpnenvironment.h"

#include "platform/output/diagnostics.h"
#include "service/client.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::test {

MorvaneControllerFixture::MorvaneControllerFixture()
{
    setDiagnosticsSink([this](const QString &line) { printed.append(line); });
    QObject::connect(&Client::shared().networkAccessManager(), &QNetworkAccessManager::finished, &m_replyWatcher,
                     [this] { ++m_finishedReplies; });
}

MorvaneControllerFixture::~MorvaneControllerFixture()
{
    // Work the test set off, such as stored values written a turn after a reply, is done here
    // rather than in the next test.
    runEventLoopTurns(2);
}

bool MorvaneControllerFixture::waitForReplies(int count)
{
    m_awaitedReplies += count;
    if (!QTest::qWaitFor([this] { return m_finishedReplies >= m_awaitedReplies; }, 10000))
        return false;
    // The client hands each reply on one turn later.
    runEventLoopTurns(1);
    return true;
}

void MorvaneControllerFixture::loadRegionsWith(const ScriptedReply &reply)
{
    service.enqueueReply("/api/users/me/regions", reply);
    controller->loadRegions();
    ASSERT_TRUE(waitForReplies(1));
}

void MorvaneControllerFixture::loadRegionsWith(const nlohmann::json &regions)
{
    loadRegionsWith(ScriptedReply::json(dump(regions)));
}

QStringList MorvaneControllerFixture::regionNames() const
{
    QStringList names;
    for (const VPNRegion &region : controller->regions())
        names.append(region.country_name());
    return names;
}

QString serverFor(const QString &countryName)
{
    return countryName.toLower().remove(QLatin1Char(' ')) + QStringLiteral(".vpn.example.net");
}

nlohmann::json regionJSON(qint64 id, const QString &countryName, std::optional<qint64> distance)
{
    nlohmann::json region = {
        {"id", id},
        {"is_streaming", false},
        {"is_free", true},
        {"is_alive", true},
        {"server_domain", serverFor(countryName).toStdString()},
        {"city", "Capital"},
        {"country_code", "XX"},
        {"is_p2p", false},
        {"ip", "192.0.2.1"},
        {"load_percentage", 12},
        {"country_name", countryName.toStdString()},
        {"is_nearest", false},
        {"location", {{"latitude", 48.8566}, {"longitude", 2.3522}}},
        {"short_name", "xx"},
        {"continent", "Europe"},
    };
    if (distance)
        region["distance"] = *distance;
    return region;
}

VPNRegion regionRecord(qint64 id, const QString &countryName, std::optional<qint64> distance)
{
    return VPNRegion(id, false, true, true, serverFor(countryName), QStringLiteral("Capital"), QStringLiteral("XX"),
                     false, QStringLiteral("192.0.2.1"), 12, countryName, distance, false, Location{48.8566f, 2.3522f},
                     QStringLiteral("xx"), QStringLiteral("Europe"));
}

QByteArray dump(const nlohmann::json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace morvane::test
