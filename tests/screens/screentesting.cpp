#include "screentesting.h"

#include "platform/dispatch/mainqueue.h"
#include "screens/contentview.h"
#include "screens/login/passwordfield.h"
#include "screens/controls/primarybutton.h"
#include "service/client.h"

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include <memory>

namespace morvane::test {

bool finishQueuedBlocks()
{
    const auto reached = std::make_shared<bool>(false);
    mainQueueAsync([reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; }, 5000);
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QString &character : text.split(QString(), Qt::SkipEmptyParts)) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

void settleLayouts(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    const auto depth = [window](const QWidget *widget) {
        int levels = 0;
        for (; widget != window; widget = widget->parentWidget())
            ++levels;
        return levels;
    };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&depth](const QWidget *a, const QWidget *b) { return depth(a) > depth(b); });
    for (QWidget *widget : widgets)
        if (widget->layout())
            widget->layout()->activate();
}

void submitLoginForm(ContentView &view, const QString &email, const QString &password)
{
    QTest::keyClicks(view.screen()->findChild<QLineEdit *>(QStringLiteral("emailField")), email);
    typeText(view.screen()->findChild<PasswordField *>(QStringLiteral("passwordField"))->entry(), password);
    QTest::mouseClick(view.screen()->findChild<PrimaryButton *>(QStringLiteral("mainButton")), Qt::LeftButton);
}

} // namespace morvane::test
