#include "service/logincontroller.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace morvane;

namespace {

struct AddressCase {
    const char *name;
    QString address;
    bool valid;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

// `head`, then `fill` repeated, then `tail`: exactly `length` UTF-16 units.
QString ofLength(qsizetype length, const QString &head, QChar fill, const QString &tail)
{
    return head + QString(length - head.size() - tail.size(), fill) + tail;
}

TEST(EmailAddressCheck, PatternIsTheWrittenText)
{
    EXPECT_EQ(LoginController::emailPattern.size(), 448);
    EXPECT_TRUE(LoginController::emailPattern.startsWith(QStringLiteral(R"((?:[\p{L}0-9!#$%\&'*+/=?\^_`{|}~-]+)")));
    EXPECT_TRUE(LoginController::emailPattern.endsWith(QStringLiteral(R"(|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))")));
    EXPECT_EQ(LoginController::emailPattern.count(QLatin1Char('"')), 2);
}

class EmailAddressCases : public testing::TestWithParam<AddressCase> {};

TEST_P(EmailAddressCases, WholeTextIsJudged)
{
    EXPECT_EQ(LoginController::isValidEmailAddr(GetParam().address), GetParam().valid) << GetParam().address.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LoginController, EmailAddressCases,
    testing::Values(
        // Accepted.
        AddressCase{"two labels", QStringLiteral("user@example.com"), true},
        AddressCase{"upper case in the last label", QStringLiteral("user@example.COM"), true},
        AddressCase{"three labels, mixed case last", QStringLiteral("first.last+tag@mail.example.Com"), true},
        AddressCase{"upper case first letter of a label", QStringLiteral("user@Example.com"), true},
        AddressCase{"two-character label has no inner characters", QStringLiteral("user@AB.com"), true},
        AddressCase{"hyphen inside a label", QStringLiteral("user@ex-ample.co-uk"), true},
        AddressCase{"every listed symbol", QStringLiteral("!#$%&'*+/=?^_`{|}~-@example.com"), true},
        AddressCase{"IPv4 literal", QStringLiteral("user@[192.168.0.1]"), true},
        AddressCase{"IPv4 literal, largest octets", QStringLiteral("user@[255.255.255.255]"), true},
        AddressCase{"tagged literal", QStringLiteral("user@[1.2.3.tag:any]text]"), true},
        AddressCase{"tagged literal, escaped space", QStringLiteral("user@[1.2.3.tag:\\ ]"), true},
        AddressCase{"quoted local part", QStringLiteral("\"quoted@local\"@example.com"), true},
        AddressCase{"quoted local part, escaped space", QStringLiteral("\"john\\ doe\"@example.com"), true},
        AddressCase{"quoted local part, \\x7f", QStringLiteral("\"a\x7f\"@example.com"), true},
        AddressCase{"letters outside ASCII in the local part", QStringLiteral("jos\u00e9.\u00fcnl\u00fc@example.com"), true},
        AddressCase{"letters outside ASCII in the last label", QStringLiteral("user@example.\u0440\u0444"), true},
        AddressCase{"CJK local part and two-character label", QStringLiteral("\u7528\u6237@\u4f8b\u5b50.\u4e2d\u56fd"), true},
        AddressCase{"letter outside the basic plane", QStringLiteral("\U0001D400@example.com"), true},
        // Rejected.
        AddressCase{"empty", QString(), false},
        AddressCase{"single label", QStringLiteral("user@localhost"), false},
        AddressCase{"upper case inner character of a label", QStringLiteral("user@exAmple.com"), false},
        AddressCase{"non-ASCII inner character of a label", QStringLiteral("user@b\u00fccher.de"), false},
        AddressCase{"two dots in a row", QStringLiteral("a..b@example.com"), false},
        AddressCase{"leading dot", QStringLiteral(".a@example.com"), false},
        AddressCase{"trailing dot in the local part", QStringLiteral("a.@example.com"), false},
        AddressCase{"space inside a quoted local part", QStringLiteral("\"john doe\"@example.com"), false},
        AddressCase{"tab inside a quoted local part", QStringLiteral("\"john\tdoe\"@example.com"), false},
        AddressCase{"two at signs", QStringLiteral("a@b@example.com"), false},
        AddressCase{"label starting with a hyphen", QStringLiteral("user@-example.com"), false},
        AddressCase{"label ending with a hyphen", QStringLiteral("user@example-.com"), false},
        AddressCase{"underscore in the domain", QStringLiteral("user@exa_mple.com"), false},
        AddressCase{"octet above 255", QStringLiteral("user@[256.1.1.1]"), false},
        AddressCase{"literal without its bracket", QStringLiteral("user@[192.168.0.1"), false},
        AddressCase{"tagged literal, bare space", QStringLiteral("user@[1.2.3.tag: ]"), false},
        AddressCase{"text before the address", QStringLiteral(" user@example.com"), false},
        AddressCase{"text after the address", QStringLiteral("user@example.com "), false},
        AddressCase{"line break after the address", QStringLiteral("user@example.com\n"), false},
        AddressCase{"lone surrogate", QStringLiteral("us") + QChar(0xD800) + QStringLiteral("er@example.com"), false}),
    [](const testing::TestParamInfo<AddressCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The address literal's text is matched through a linear rewrite of the pattern; it must accept
// exactly what the written pattern accepts.
TEST(EmailAddressCheck, AcceptsExactlyWhatTheWrittenPatternAccepts)
{
    const QRegularExpression written(QRegularExpression::anchoredPattern(LoginController::emailPattern));
    ASSERT_TRUE(written.isValid());
    const QString alphabet = QStringLiteral("\\] \t\"a\n");
    const QStringList contexts{QStringLiteral("user@[1.2.3.tag:%1"), QStringLiteral("user@[1.2.3.tag:%1]"),
                               QStringLiteral("\"%1\"@example.com")};
    const auto agree = [&](const QString &address) {
        return LoginController::isValidEmailAddr(address) == written.match(address).hasMatch();
    };

    qsizetype accepted = 0;
    QStringList texts{QString()};
    for (int length = 1; length <= 6; ++length) {
        QStringList longer;
        for (const QString &text : texts)
            for (const QChar c : alphabet)
                longer << text + c;
        texts = longer;
        for (const QString &context : contexts)
            for (const QString &text : texts) {
                const QString address = context.arg(text);
                ASSERT_TRUE(agree(address)) << address.toStdString();
                accepted += LoginController::isValidEmailAddr(address);
            }
    }
    EXPECT_GT(accepted, 1000) << "the cases must reach accepted addresses too";

    // Longer texts, where the written pattern still answers quickly: runs of backslashes mixed in.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(7, 18);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += pick(random) < 3 ? QLatin1Char('\\') : alphabet[pick(random)];
        for (const QString &context : contexts)
            ASSERT_TRUE(agree(context.arg(text))) << context.arg(text).toStdString();
    }
}

struct LongAddress {
    const char *name;
    QString address;
    bool valid;
};

TEST(EmailAddressCheck, TenThousandCharacterAddressesAreJudgedWithin50Milliseconds)
{
    constexpr qsizetype length = 10000;
    const QList<LongAddress> addresses{
        {"long local part", ofLength(length, {}, QLatin1Char('a'), QStringLiteral("@example.com")), true},
        {"long local part, no dot in the domain", ofLength(length, {}, QLatin1Char('a'), QStringLiteral("@example")),
         false},
        {"long last label", ofLength(length, QStringLiteral("user@example."), QLatin1Char('a'), {}), true},
        {"long inner label, upper case near its end", ofLength(length, QStringLiteral("user@"), QLatin1Char('a'), QStringLiteral("Aa.com")),
         false},
        {"many labels", QStringLiteral("user@") + QStringLiteral("a.").repeated((length - 8) / 2) + QStringLiteral("com"),
         true},
        {"many labels, bad end", QStringLiteral("user@") + QStringLiteral("a.").repeated((length - 6) / 2) + QStringLiteral("!"),
         false},
        {"letters outside ASCII", ofLength(length, {}, QChar(0x00e9), QStringLiteral("@example.com")), true},
        {"quoted backslashes", ofLength(length, QStringLiteral("\""), QLatin1Char('\\'), QStringLiteral("\"@example.com")),
         true},
        {"backslashes in a literal, closed",
         ofLength(length, QStringLiteral("user@[1.2.3.tag:"), QLatin1Char('\\'), QStringLiteral("]")), true},
        {"backslashes in a literal, never closed",
         ofLength(length, QStringLiteral("user@[1.2.3.tag:"), QLatin1Char('\\'), {}), false},
        {"backslashes in a literal, ending in a tab",
         ofLength(length, QStringLiteral("user@[1.2.3.tag:"), QLatin1Char('\\'), QStringLiteral("\t")), false},
        {"tag without a colon", ofLength(length, QStringLiteral("user@[1.2.3."), QLatin1Char('a'), QStringLiteral("]")),
         false},
    };
    LoginController::isValidEmailAddr(QString()); // compiles the pattern

    qint64 slowest = 0;
    for (const LongAddress &address : addresses) {
        SCOPED_TRACE(address.name);
        ASSERT_EQ(address.address.size(), length);
        QElapsedTimer timer;
        timer.start();
        const bool valid = LoginController::isValidEmailAddr(address.address);
        const qint64 micros = timer.nsecsElapsed() / 1000;
        EXPECT_EQ(valid, address.valid);
        EXPECT_LT(micros, 50000) << micros << " µs";
        slowest = std::max(slowest, micros);
    }
    RecordProperty("slowest_microseconds", int(slowest));
}

} // namespace
