#pragma once

#include <QObject>

#include <functional>

namespace morvane {

// Which screen fills the main window. The first decision comes from the keychain; after that
// only the screens change it: the login screen after a login or sign-up, the main screen when
// the user logs out or the stored credentials are gone.
class ContentViewModel : public QObject {
    Q_OBJECT
public:
    enum class ProgramState { needLogin, loggedIn };
    Q_ENUM(ProgramState)

private:
    Q_PROPERTY(ProgramState state READ state WRITE setState NOTIFY stateChanged)

public:
    // Logged in when the keychain holds a non-empty "email" and a non-empty "token"; nothing is
    // asked of the service.
    explicit ContentViewModel(QObject *parent = nullptr);

    // Starts the keychain lookup that decides the first screen on a thread of its own, so its
    // answer is on the way while the application object and the window are made; the next view
    // model made takes that answer instead of asking again. `afterwards` runs on that thread right
    // after the lookup.
    static void prefetchInitialState(std::function<void()> afterwards = {});

    ProgramState state() const { return m_state; }
    void setState(ProgramState state);

signals:
    void stateChanged(morvane::ContentViewModel::ProgramState state);
    void changed();

private:
    static ProgramState initialState();
    static ProgramState storedState();

    ProgramState m_state;
};

} // namespace morvane
