#include "screens/contentview.h"

#include "screens/login/loginview.h"
#include "screens/main/vpnmainview.h"

#include <QVBoxLayout>

namespace morvane {

ContentView::ContentView(QWidget *parent)
    : QWidget(parent), m_vm(new ContentViewModel(this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("contentView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_vm, &ContentViewModel::changed, this, &ContentView::refresh);
    refresh();
}

void ContentView::refresh()
{
    const ContentViewModel::ProgramState state = m_vm->state();
    if (m_screen && state == m_screenState) {
        m_screen->update();
        return;
    }
    if (m_screen) {
        // The old screen may be the one whose handler changed the state: it goes once that
        // handler has returned.
        m_screen->hide();
        m_layout->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    m_screen = makeScreen(state);
    m_screenState = state;
    m_layout->addWidget(m_screen);
    m_screen->show();
}

QWidget *ContentView::makeScreen(ContentViewModel::ProgramState state)
{
    switch (state) {
    case ContentViewModel::ProgramState::loggedIn:
        return new VPNMainView(*m_vm, this);
    case ContentViewModel::ProgramState::needLogin:
        break;
    }
    return new LoginView(*m_vm, this);
}

} // namespace morvane
