#include "app/checkforupdatesviewmodel.h"

#include "platform/observable/publish.h"

#include "platform/updater/updater.h"

namespace morvane {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater &updater, QObject *parent) : QObject(parent)
{
    setCanCheckForUpdates(false);
    setCanCheckForUpdates(updater.canCheckForUpdates());
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::setCanCheckForUpdates);
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool canCheckForUpdates)
{
    publish(this, m_canCheckForUpdates, canCheckForUpdates, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
}

} // namespace morvane
