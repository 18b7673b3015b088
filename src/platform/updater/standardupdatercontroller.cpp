/*
 * Builds the updater from the given configuration and starts it only when asked, so the caller
 * decides whether checks run.
 */
#include "platform/updater/standardupdatercontroller.h"

namespace morvane {

StandardUpdaterController::StandardUpdaterController(bool startingUpdater, UpdaterConfiguration configuration,
                                                     QObject *parent)
    : QObject(parent), m_updater(std::move(configuration))
{
    if (startingUpdater)
        m_updater.start();
}

} // namespace morvane
