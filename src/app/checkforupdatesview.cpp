#include "app/checkforupdatesview.h"

#include "app/checkforupdatesviewmodel.h"
#include "platform/updater/updater.h"

namespace morvane {

CheckForUpdatesView::CheckForUpdatesView(Updater &updater, QObject *parent)
    : QAction(tr("Check for Updates\u2026"), parent),
      m_checkForUpdatesViewModel(new CheckForUpdatesViewModel(updater, this)),
      m_updater(updater)
{
    setObjectName(QStringLiteral("checkForUpdatesAction"));
    connect(this, &QAction::triggered, this, [this] { m_updater.checkForUpdates(); });
    connect(m_checkForUpdatesViewModel, &CheckForUpdatesViewModel::changed, this, &CheckForUpdatesView::refresh);
    refresh();
}

void CheckForUpdatesView::refresh()
{
    setEnabled(m_checkForUpdatesViewModel->canCheckForUpdates());
}

} // namespace morvane
