#include "updatertestsupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QWidget>

#include <openssl/evp.h>

#include <stdexcept>

namespace morvane::test {

SigningKey::SigningKey()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free)
{
    if (!m_key)
        throw std::runtime_error("no Ed25519 key could be made");
}

QByteArray SigningKey::publicKeyBase64() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
    return raw.toBase64();
}

QByteArray SigningKey::sign(const QByteArray &data) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            != 1)
        throw std::runtime_error("signing failed");
    return signature;
}

QByteArray FeedItem::xml() const
{
    QString item = QStringLiteral("    <item>\n      <title>Version %1</title>\n").arg(version.toHtmlEscaped());
    if (!version.isEmpty())
        item += QStringLiteral("      <morvane:version>%1</morvane:version>\n").arg(version.toHtmlEscaped());
    if (!shortVersionString.isEmpty())
        item += QStringLiteral("      <morvane:shortVersionString>%1</morvane:shortVersionString>\n")
                    .arg(shortVersionString.toHtmlEscaped());
    if (!releaseNotesLink.isEmpty())
        item += QStringLiteral("      <morvane:releaseNotesLink>%1</morvane:releaseNotesLink>\n")
                    .arg(releaseNotesLink.toHtmlEscaped());
    if (hasEnclosure)
        item += QStringLiteral("      <enclosure url=\"%1\" length=\"%2\" type=\"application/octet-stream\" "
                               "morvane:edSignature=\"%3\"/>\n")
                    .arg(url.toHtmlEscaped())
                    .arg(length)
                    .arg(QString::fromLatin1(signature.toBase64()));
    item += QStringLiteral("    </item>\n");
    return item.toUtf8();
}

QByteArray appcast(const QList<FeedItem> &items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:morvane=\"https://morvane.app/xmlns/appcast\">\n"
                     "  <channel>\n    <title>Morvane</title>\n";
    for (const FeedItem &item : items)
        xml += item.xml();
    xml += "  </channel>\n</rss>\n";
    return xml;
}

UpdaterConfiguration testUpdaterConfiguration(const QString &feedURL)
{
    UpdaterConfiguration configuration = UpdaterConfiguration::standard();
    configuration.feedURL = QUrl(feedURL);
    configuration.publicKey.clear();
    configuration.currentVersion = QStringLiteral("1.2.0");
    // Long enough for a busy machine, short enough that a stalled server ends a test quickly.
    configuration.feedTimeout = std::chrono::milliseconds(1500);
    configuration.downloadStallTimeout = std::chrono::milliseconds(1500);
    return configuration;
}

QWidget *visibleWindow(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName)
            return widget;
    return nullptr;
}

OpenedURLs::OpenedURLs(const QStringList &schemes) : m_schemes(schemes)
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedURLs::~OpenedURLs()
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void OpenedURLs::open(const QUrl &url)
{
    m_urls.append(url);
}

} // namespace morvane::test
