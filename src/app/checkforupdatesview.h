#pragma once

#include <QAction>

namespace morvane {

class CheckForUpdatesViewModel;
class Updater;

// The menu item "Check for Updates…": starts a user-initiated check, and is enabled exactly
// while the updater can start one. Each item has a model of its own.
class CheckForUpdatesView : public QAction {
    Q_OBJECT
public:
    explicit CheckForUpdatesView(Updater &updater, QObject *parent = nullptr);

    CheckForUpdatesViewModel &checkForUpdatesViewModel() { return *m_checkForUpdatesViewModel; }

private:
    void refresh();

    CheckForUpdatesViewModel *m_checkForUpdatesViewModel;
    Updater &m_updater;
};

} // namespace morvane
