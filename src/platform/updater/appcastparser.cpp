#include "platform/updater/appcastparser.h"

#include "platform/updater/updatererror.h"
#include "platform/updater/versioncomparison.h"

#include <QXmlStreamReader>

namespace morvane {

namespace {

constexpr qsizetype signatureLength = 64;

Error invalidFeed(const QString &reason)
{
    return updaterError(UpdaterErrorCode::feedInvalid, QStringLiteral("The update information is not valid: %1").arg(reason));
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (url.scheme() == u"https" || url.scheme() == u"http");
}

class FeedReader {
public:
    explicit FeedReader(const QByteArray &xml) : m_reader(xml) {}

    AppcastParser::Result read()
    {
        if (!readRoot())
            return finish();
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"channel" && m_reader.namespaceUri().isEmpty())
                readChannel();
            else
                m_reader.skipCurrentElement();
        }
        // Whatever follows the root must still be well-formed.
        while (!m_reader.atEnd())
            m_reader.readNext();
        return finish();
    }

private:
    bool readRoot()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                m_reader.raiseError(QStringLiteral("document type declarations are not accepted"));
                return false;
            case QXmlStreamReader::StartElement:
                if (m_reader.name() != u"rss" || !m_reader.namespaceUri().isEmpty()) {
                    m_reader.raiseError(QStringLiteral("it is not an RSS feed"));
                    return false;
                }
                return true;
            default:
                break;
            }
        }
        return false;
    }

    void readChannel()
    {
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"item" && m_reader.namespaceUri().isEmpty())
                readItem();
            else
                m_reader.skipCurrentElement();
        }
    }

    void readItem()
    {
        AppcastItem item;
        bool hasEnclosure = false;
        while (m_reader.readNextStartElement()) {
            const bool own = m_reader.namespaceUri() == AppcastNamespace;
            if (own && m_reader.name() == u"version") {
                item.version = m_reader.readElementText().trimmed();
            } else if (own && m_reader.name() == u"shortVersionString") {
                item.shortVersionString = m_reader.readElementText().trimmed();
            } else if (own && m_reader.name() == u"releaseNotesLink") {
                const QUrl link(m_reader.readElementText().trimmed(), QUrl::StrictMode);
                // The link is opened in the browser, so only web addresses are kept.
                item.releaseNotesLink = isWebAddress(link) ? link : QUrl();
            } else if (m_reader.name() == u"enclosure" && m_reader.namespaceUri().isEmpty()) {
                item.enclosure = readEnclosure();
                hasEnclosure = true;
                m_reader.skipCurrentElement();
            } else {
                m_reader.skipCurrentElement();
            }
        }
        if (m_reader.hasError())
            return;
        if (const QString fault = faultOf(item, hasEnclosure); !fault.isEmpty()) {
            m_reader.raiseError(fault);
            return;
        }
        m_items.append(item);
    }

    AppcastEnclosure readEnclosure() const
    {
        const QXmlStreamAttributes attributes = m_reader.attributes();
        AppcastEnclosure enclosure;
        enclosure.url = QUrl(attributes.value(QLatin1String("url")).trimmed().toString(), QUrl::StrictMode);
        bool ok = false;
        enclosure.length = attributes.value(QLatin1String("length")).trimmed().toLongLong(&ok);
        if (!ok)
            enclosure.length = 0;
        enclosure.type = attributes.value(QLatin1String("type")).trimmed().toString();
        if (enclosure.type.isEmpty())
            enclosure.type = QStringLiteral("application/octet-stream");
        const auto decoded = QByteArray::fromBase64Encoding(
            attributes.value(AppcastNamespace, QLatin1String("edSignature")).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            enclosure.edSignature = *decoded;
        return enclosure;
    }

    static QString faultOf(const AppcastItem &item, bool hasEnclosure)
    {
        if (item.version.isEmpty())
            return QStringLiteral("an update has no version");
        if (!isValidVersion(item.version))
            return QStringLiteral("the version \u201C%1\u201D is not made of numbers and dots").arg(item.version);
        if (!hasEnclosure)
            return QStringLiteral("version %1 has no file").arg(item.version);
        if (!isWebAddress(item.enclosure.url))
            return QStringLiteral("version %1 has no valid file address").arg(item.version);
        if (item.enclosure.length <= 0 || item.enclosure.length > AppcastParser::maximumEnclosureLength)
            return QStringLiteral("version %1 has no valid file length").arg(item.version);
        if (item.enclosure.edSignature.size() != signatureLength)
            return QStringLiteral("version %1 has no valid signature").arg(item.version);
        return {};
    }

    AppcastParser::Result finish()
    {
        if (!m_reader.hasError())
            return {m_items, std::nullopt};
        // The reader's own messages ("Premature end of document.") are fine for a diagnosis;
        // the faults raised above read as sentences of their own.
        QString reason = m_reader.errorString();
        if (m_reader.error() == QXmlStreamReader::NotWellFormedError || m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            reason = QStringLiteral("it is not well-formed XML (line %1: %2)").arg(m_reader.lineNumber()).arg(reason);
        if (reason.endsWith(u'.'))
            reason.chop(1);
        return {{}, invalidFeed(reason + u'.')};
    }

    QXmlStreamReader m_reader;
    QList<AppcastItem> m_items;
};

} // namespace

AppcastParser::Result AppcastParser::parse(const QByteArray &xml)
{
    if (xml.trimmed().isEmpty())
        return {{}, updaterError(UpdaterErrorCode::feedInvalid, QStringLiteral("The update information is empty."))};
    return FeedReader(xml).read();
}

} // namespace morvane
