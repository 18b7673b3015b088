#pragma once

#include <QObject>

namespace morvane {

class Updater;

// Mirrors whether the updater can start a check: false at first, then the updater's value at
// once and every change of it after that, for as long as the model lives.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates WRITE setCanCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    explicit CheckForUpdatesViewModel(Updater &updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool canCheckForUpdates);

signals:
    void canCheckForUpdatesChanged(bool canCheckForUpdates);
    void changed();

private:
    bool m_canCheckForUpdates = false;
};

} // namespace morvane
