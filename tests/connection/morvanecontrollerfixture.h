#pragma once

#include "clientloopbackservice.h"

#include "connection/morvanecontroller.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace morvane::test {

// A controller talking to a loopback service, with every printed line captured.
class MorvaneControllerFixture : public testing::Test {
protected:
    MorvaneControllerFixture();
    ~MorvaneControllerFixture() override;

    // Waits until `count` more replies have reached the client, then lets their completions run.
    bool waitForReplies(int count);

    // Answers the next region request with `reply`, loads, and lets the completion run.
    void loadRegionsWith(const ScriptedReply &reply);
    void loadRegionsWith(const nlohmann::json &regions);
    // The display names of the published list, in order.
    QStringList regionNames() const;

    ClientLoopbackService service;
    QStringList printed;
    std::unique_ptr<MorvaneController> controller = std::make_unique<MorvaneController>();

private:
    QObject m_replyWatcher;
    int m_finishedReplies = 0;
    int m_awaitedReplies = 0;
};

// A region object as the service sends it; no distance leaves the key out.
nlohmann::json regionJSON(qint64 id, const QString &countryName, std::optional<qint64> distance = std::nullopt);
// The server of the region that `regionJSON` makes for this name.
QString serverFor(const QString &countryName);
// The region that `regionJSON` describes, as a record.
VPNRegion regionRecord(qint64 id, const QString &countryName, std::optional<qint64> distance = std::nullopt);

QByteArray dump(const nlohmann::json &value);

} // namespace morvane::test
