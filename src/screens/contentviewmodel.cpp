#include "screens/contentviewmodel.h"

#include "platform/observable/publish.h"

#include "service/preferences.h"

namespace morvane {

ContentViewModel::ContentViewModel(QObject *parent) : QObject(parent), m_state(initialState()) {}

void ContentViewModel::setState(ProgramState state)
{
    publish(this, m_state, state, &ContentViewModel::stateChanged);
}

ContentViewModel::ProgramState ContentViewModel::initialState()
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
