/*
 * Tests AppcastParser::parse on feeds that test::appcast builds from FeedItem values, where a
 * valid item has a numeric version, a web download address, a nonzero length and a 64-byte
 * signature. Valid feeds give items in feed order with every field read. Feeds that fail any check
 * give no items at all and a feedInvalid error in the updater domain whose description names the
 * reason.
 */
#include "platform/updater/appcastparser.h"
#include "platform/updater/updatererror.h"

#include "updatertestsupport.h"

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::FeedItem;

namespace {

// The length of 64 is accepted by the parser, while the 32-byte signature below is refused.
const QByteArray signature(64, 's');

// The short version and release-notes link stay empty so each test sets only what it checks; the
// address embeds the version, as in 1.3.0 giving Morvane-1.3.0.tar.gz.
FeedItem validItem(const QString &version)
{
    return FeedItem{version, {}, {}, QStringLiteral("https://downloads.example/Morvane-%1.tar.gz").arg(version), 1234,
                    signature};
}

TEST(AppcastParser, ReadsEveryFieldOfEachItem)
{
    FeedItem full = validItem(QStringLiteral("1.3.0"));
    full.shortVersionString = QStringLiteral("1.3");
    full.releaseNotesLink = QStringLiteral("https://morvane.app/notes/1.3.html");
    const auto result = AppcastParser::parse(test::appcast({full, validItem(QStringLiteral("1.2.0"))}));

    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    ASSERT_EQ(result.items.size(), 2);
    const AppcastItem &item = result.items[0];
    EXPECT_EQ(item.version, QStringLiteral("1.3.0"));
    EXPECT_EQ(item.displayVersion(), QStringLiteral("1.3"));
    EXPECT_EQ(item.releaseNotesLink, QUrl(QStringLiteral("https://morvane.app/notes/1.3.html")));
    EXPECT_EQ(item.enclosure.url, QUrl(QStringLiteral("https://downloads.example/Morvane-1.3.0.tar.gz")));
    EXPECT_EQ(item.enclosure.length, 1234);
    EXPECT_EQ(item.enclosure.type, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(item.enclosure.edSignature, signature);
    // Without a short version, displayVersion falls back to the version itself.
    EXPECT_EQ(result.items[1].displayVersion(), QStringLiteral("1.2.0")) << "no short version: the version shows";
}

TEST(AppcastParser, AChannelWithoutItemsHasNoUpdates)
{
    const auto result = AppcastParser::parse(test::appcast({}));
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.items.isEmpty());
}

TEST(AppcastParser, ReleaseNotesThatAreNoWebAddressAreDropped)
{
    FeedItem item = validItem(QStringLiteral("1.3"));
    // A local file, a script address and a relative path are each refused; the item stays valid
    // and only its link is emptied.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "notes.html"}) {
        item.releaseNotesLink = QString::fromLatin1(link);
        const auto result = AppcastParser::parse(test::appcast({item}));
        ASSERT_FALSE(result.error) << link;
        EXPECT_TRUE(result.items[0].releaseNotesLink.isEmpty()) << link;
    }
}

TEST(AppcastParser, RefusesFeedsThatCannotBeTrusted)
{
    // Places a changed 1.3 item after a valid 1.2 one, so one bad item must reject the whole feed,
    // not just itself.
    const auto item = [](auto change) {
        FeedItem feedItem = validItem(QStringLiteral("1.3"));
        change(feedItem);
        return test::appcast({validItem(QStringLiteral("1.2")), feedItem});
    };
    struct Case {
        const char *name;
        QByteArray feed;
        const char *reason;
    };
    // Each reason is matched as a substring of the error description.
    const Case cases[] = {
        {"empty", "", "The update information is empty."},
        {"blank", " \n ", "The update information is empty."},
        {"not XML", "{\"version\": \"9.9\"}", "not well-formed XML"},
        {"cut short", test::appcast({validItem(QStringLiteral("1.3"))}).chopped(20), "not well-formed XML"},
        {"not RSS", "<html><body>Moved</body></html>", "it is not an RSS feed"},
        {"document type", "<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel/></rss>", "document type declarations"},
        {"no version", item([](FeedItem &i) { i.version.clear(); }), "an update has no version"},
        {"wrong version", item([](FeedItem &i) { i.version = QStringLiteral("1.3-beta"); }), "is not made of numbers and dots"},
        {"no enclosure", item([](FeedItem &i) { i.hasEnclosure = false; }), "version 1.3 has no file"},
        {"enclosure not on the web", item([](FeedItem &i) { i.url = QStringLiteral("file:///tmp/x"); }), "no valid file address"},
        {"relative enclosure", item([](FeedItem &i) { i.url = QStringLiteral("x.tar.gz"); }), "no valid file address"},
        {"no length", item([](FeedItem &i) { i.length = 0; }), "no valid file length"},
        {"huge length", item([](FeedItem &i) { i.length = qint64(1) << 40; }), "no valid file length"},
        {"no signature", item([](FeedItem &i) { i.signature.clear(); }), "no valid signature"},
        {"short signature", item([](FeedItem &i) { i.signature = QByteArray(32, 's'); }), "no valid signature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must fail with the same domain and code; only the description tells the cases
        // apart.
        const auto result = AppcastParser::parse(c.feed);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.items.isEmpty());
        EXPECT_EQ(result.error->domain, UpdaterErrorDomain);
        EXPECT_EQ(result.error->code, qint64(UpdaterErrorCode::feedInvalid));
        EXPECT_TRUE(result.error->description.contains(QString::fromUtf8(c.reason)))
            << result.error->description.toStdString();
    }
}

} // namespace
