#pragma once

#include "platform/updater/updater.h"
#include "platform/updater/updaterconfiguration.h"

#include <QObject>

namespace morvane {

// Owns the application's one updater, with its standard feed, schedule and dialogs.
class StandardUpdaterController : public QObject {
    Q_OBJECT
public:
    explicit StandardUpdaterController(bool startingUpdater,
                                       UpdaterConfiguration configuration = UpdaterConfiguration::standard(),
                                       QObject *parent = nullptr);

    Updater &updater() { return m_updater; }

private:
    Updater m_updater;
};

} // namespace morvane
