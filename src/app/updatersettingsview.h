#pragma once

#include <QWidget>

class QCheckBox;

namespace morvane {

class Updater;

// The updater's settings pane: "Automatically check for updates" and "Automatically download
// updates". It shows the updater's values as they were when the pane was made and writes each
// change back once; the second switch is greyed out, but keeps its value, while the first is off.
class UpdaterSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit UpdaterSettingsView(Updater &updater, QWidget *parent = nullptr);

private:
    void setAutomaticallyChecksForUpdates(bool enabled);
    void setAutomaticallyDownloadsUpdates(bool enabled);
    void refresh();

    Updater &m_updater;
    bool m_automaticallyChecksForUpdates;
    bool m_automaticallyDownloadsUpdates;
    QCheckBox *m_checksToggle;
    QCheckBox *m_downloadsToggle;
};

} // namespace morvane
