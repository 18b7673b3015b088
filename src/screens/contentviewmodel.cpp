#include "screens/contentviewmodel.h"

#include "platform/observable/publish.h"

#include "service/preferences.h"

#include <future>

namespace morvane {

ContentViewModel::ContentViewModel(QObject *parent) : QObject(parent), m_state(initialState()) {}

void ContentViewModel::setState(ProgramState state)
{
    publish(this, m_state, state, &ContentViewModel::stateChanged);
}

namespace {
std::future<ContentViewModel::ProgramState> &prefetchedState()
{
    static std::future<ContentViewModel::ProgramState> state;
    return state;
}
} // namespace

void ContentViewModel::prefetchInitialState(std::function<void()> afterwards)
{
    prefetchedState() = std::async(std::launch::async, [afterwards = std::move(afterwards)] {
        const ProgramState state = storedState();
        if (afterwards)
            afterwards();
        return state;
    });
}

ContentViewModel::ProgramState ContentViewModel::initialState()
{
    if (prefetchedState().valid())
        return prefetchedState().get();
    return storedState();
}

ContentViewModel::ProgramState ContentViewModel::storedState()
{
    const std::optional<QString> email = Preferences::email();
    if (!email)
        return ProgramState::needLogin;
    const std::optional<QString> token = Preferences::token();
    if (!token)
        return ProgramState::needLogin;
    return email->isEmpty() || token->isEmpty() ? ProgramState::needLogin : ProgramState::loggedIn;
}

} // namespace morvane
