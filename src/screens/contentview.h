#pragma once

#include "screens/contentviewmodel.h"

#include <QWidget>

class QVBoxLayout;

namespace morvane {

// The root of the main window: the login screen or the main screen, by the program state.
// Each switch builds the other screen afresh, with new objects of its own.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(QWidget *parent = nullptr);

    ContentViewModel &vm() { return *m_vm; }
    // The screen shown now.
    QWidget *screen() const { return m_screen; }

private:
    void refresh();
    QWidget *makeScreen(ContentViewModel::ProgramState state);

    ContentViewModel *m_vm;
    QVBoxLayout *m_layout;
    QWidget *m_screen = nullptr;
    ContentViewModel::ProgramState m_screenState{};
};

} // namespace morvane
