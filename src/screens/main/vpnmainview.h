#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace morvane {

class AccountMenu;
struct KeychainRead;
class MapView;
class ContentViewModel;
class MorvaneController;

// The screen of a logged-in user: the plan caption and the account menu above the connection
// column and the map. It owns the one connection controller of the session and hands it to every
// part of the screen. When the stored credentials are gone, it logs out by itself.
class VPNMainView : public QWidget {
    Q_OBJECT
public:
    // `vm` is the root view's model, which logging out switches to the login screen.
    explicit VPNMainView(ContentViewModel &vm, QWidget *parent = nullptr);

    MorvaneController *ctrl() const { return m_ctrl; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void presentSheets();
    QWidget *makeTopBar();
    QWidget *makeMainRow();
    void refresh();
    void reportUnreadableKeychain(const KeychainRead &read);
    void adjustWindowSize();
    void logOut();
    void forcedLogOut();

    ContentViewModel &m_vm;
    MorvaneController *m_ctrl;
    QLabel *m_needsLoginRow = nullptr;
    QLabel *m_planCaption = nullptr;
    AccountMenu *m_accountMenu = nullptr;
    MapView *m_map = nullptr;
    bool m_loggedOut = false;
    bool m_keychainUnreadable = false;
};

} // namespace morvane
