#include "app/updatersettingsview.h"

#include "platform/updater/updater.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace morvane {

UpdaterSettingsView::UpdaterSettingsView(Updater &updater, QWidget *parent)
    : QWidget(parent),
      m_updater(updater),
      m_automaticallyChecksForUpdates(updater.automaticallyChecksForUpdates()),
      m_automaticallyDownloadsUpdates(updater.automaticallyDownloadsUpdates()),
      m_checksToggle(new QCheckBox(tr("Automatically check for updates"))),
      m_downloadsToggle(new QCheckBox(tr("Automatically download updates")))
{
    setObjectName(QStringLiteral("updaterSettingsView"));
    m_checksToggle->setObjectName(QStringLiteral("automaticallyCheckForUpdatesToggle"));
    m_downloadsToggle->setObjectName(QStringLiteral("automaticallyDownloadUpdatesToggle"));

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_checksToggle, 0, Qt::AlignHCenter);
    layout->addWidget(m_downloadsToggle, 0, Qt::AlignHCenter);

    refresh();
    connect(m_checksToggle, &QCheckBox::toggled, this, &UpdaterSettingsView::setAutomaticallyChecksForUpdates);
    connect(m_downloadsToggle, &QCheckBox::toggled, this, &UpdaterSettingsView::setAutomaticallyDownloadsUpdates);
}

void UpdaterSettingsView::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_automaticallyChecksForUpdates = enabled;
    m_updater.setAutomaticallyChecksForUpdates(enabled);
    refresh();
}

void UpdaterSettingsView::setAutomaticallyDownloadsUpdates(bool enabled)
{
    m_automaticallyDownloadsUpdates = enabled;
    m_updater.setAutomaticallyDownloadsUpdates(enabled);
    refresh();
}

void UpdaterSettingsView::refresh()
{
    const QSignalBlocker checksBlocker(m_checksToggle);
    const QSignalBlocker downloadsBlocker(m_downloadsToggle);
    m_checksToggle->setChecked(m_automaticallyChecksForUpdates);
    m_downloadsToggle->setChecked(m_automaticallyDownloadsUpdates);
    m_downloadsToggle->setEnabled(m_automaticallyChecksForUpdates);
}

} // namespace morvane
