#pragma once

#include "platform/updater/updaterconfiguration.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

class QWidget;

namespace morvane::test {

// An Ed25519 key pair made for one test, standing in for the publisher's signing key.
class SigningKey {
public:
    SigningKey();
    QByteArray publicKeyBase64() const;
    QByteArray sign(const QByteArray &data) const; // raw 64 bytes

private:
    std::shared_ptr<EVP_PKEY> m_key;
};

// One <item> of an update feed. Empty fields are left out of the XML.
struct FeedItem {
    QString version;
    QString shortVersionString;
    QString releaseNotesLink;
    QString url;
    qint64 length = 0;
    QByteArray signature;
    bool hasEnclosure = true;

    QByteArray xml() const;
};

QByteArray appcast(const QList<FeedItem> &items);

// An updater configuration that looks at `feedURL`, trusts nothing and waits briefly.
UpdaterConfiguration testUpdaterConfiguration(const QString &feedURL);

// The visible top-level window with this object name, or null.
QWidget *visibleWindow(const QString &objectName);

// Catches what the program asks the desktop to open, for the schemes given, while it lives.
class OpenedURLs : public QObject {
    Q_OBJECT
public:
    explicit OpenedURLs(const QStringList &schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                      QStringLiteral("file")});
    ~OpenedURLs() override;

    const QList<QUrl> &urls() const { return m_urls; }

public slots:
    void open(const QUrl &url);

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};

} // namespace morvane::test
