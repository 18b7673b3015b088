#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace morvane {

// A password entry with an eye button beside it that switches between hidden and readable
// text. The mode belongs to this field alone and is never stored; it starts hidden, and again
// whenever the field starts afresh.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    // `secureFieldLabel` is the placeholder, shown as given.
    explicit PasswordField(const QString &secureFieldLabel, QWidget *parent = nullptr);

    QString text() const;
    QLineEdit *entry() const { return m_entry; }

    bool isSecure() const { return m_isSecure; }
    // The symbol the eye button shows: "eye.fill" while hidden, "eye.slash.fill" while readable.
    QString eyeSymbolName() const;
    void toggleSecure();
    // Hidden again, as a field that has just been made.
    void startAfresh();

signals:
    void textEdited(const QString &text);

private:
    void refresh();

    bool m_isSecure = true;
    QLineEdit *m_entry;
    QToolButton *m_eyeButton;
};

} // namespace morvane
