#include "screens/login/passwordfield.h"

#include "screens/assetcatalog.h"
#include "screens/standardstyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace morvane {

PasswordField::PasswordField(const QString &secureFieldLabel, QWidget *parent)
    : QWidget(parent), m_entry(new QLineEdit), m_eyeButton(new QToolButton)
{
    m_entry->setObjectName(QStringLiteral("entry"));
    m_entry->setPlaceholderText(secureFieldLabel);
    m_eyeButton->setObjectName(QStringLiteral("eyeButton"));
    m_eyeButton->setAutoRaise(true);
    m_eyeButton->setCursor(Qt::PointingHandCursor);
    // The keyboard stays in the entry while the mode changes.
    m_eyeButton->setFocusPolicy(Qt::NoFocus);
    m_eyeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(StandardMetrics::spacing);
    row->addWidget(m_entry);
    row->addWidget(m_eyeButton);

    connect(m_entry, &QLineEdit::textEdited, this, &PasswordField::textEdited);
    connect(m_eyeButton, &QToolButton::clicked, this, &PasswordField::toggleSecure);
    refresh();
}

QString PasswordField::text() const
{
    return m_entry->text();
}

QString PasswordField::eyeSymbolName() const
{
    return m_isSecure ? QStringLiteral("eye.fill") : QStringLiteral("eye.slash.fill");
}

void PasswordField::toggleSecure()
{
    m_isSecure = !m_isSecure;
    refresh();
}

void PasswordField::startAfresh()
{
    m_isSecure = true;
    refresh();
}

void PasswordField::refresh()
{
    m_entry->setEchoMode(m_isSecure ? QLineEdit::Password : QLineEdit::Normal);
    m_eyeButton->setIcon(AssetCatalog::symbol(eyeSymbolName(), StandardColors::secondary));
    m_eyeButton->setAccessibleName(m_isSecure ? tr("Show Password") : tr("Hide Password"));
}

} // namespace morvane
