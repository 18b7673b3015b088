#include "service/preferences.h"

#include "keychainenvironment.h"
#include "platform/machine/machineserialnumber.h"
#include "platform/output/diagnostics.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <openssl/sha.h>

using namespace morvane;

namespace {

// Computed with OpenSSL, not with the hash the code under test uses.
QString expectedIdentifier(const QByteArray &serialUtf8)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(serialUtf8.constData()), size_t(serialUtf8.size()), digest);
    const QString hex = QByteArray(reinterpret_cast<const char *>(digest), 16).toHex().toUpper();
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

class MachineIdentifier : public testing::Test {
protected:
    void SetUp() override
    {
        setDiagnosticsSink([this](const QString &line) { lines << line; });
    }
    void TearDown() override { setMachineSerialNumberProvider({}); }

    void serialIs(std::optional<QString> serial)
    {
        setMachineSerialNumberProvider([serial] { return serial; });
    }

    QStringList lines;
};

TEST_F(MachineIdentifier, IsTheFirstHalfOfTheSerialsSha256AndIsStored)
{
    const QString serial = QStringLiteral("C02XK1ZZJGH5-\u00e9"); // a non-ASCII letter: the UTF-8 bytes are hashed
    serialIs(serial);
    const QString identifier = Preferences::uid();
    EXPECT_EQ(identifier, expectedIdentifier(serial.toUtf8()));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Your UUID is ") + identifier});
    EXPECT_EQ(test::memorySecretStore().writeCount(), 1);

    lines.clear();
    EXPECT_EQ(Preferences::uid(), identifier) << "read back from the keychain";
    EXPECT_TRUE(lines.isEmpty()) << "the line belongs to the derivation only";
}

TEST_F(MachineIdentifier, AStoredValueIsReturnedUnchangedEvenWhenItIsNotAUuid)
{
    Preferences::defaultKeychain().set(QStringLiteral("legacy-identifier"), QStringLiteral("uid"));
    serialIs(QStringLiteral("SERIAL"));
    EXPECT_EQ(Preferences::uid(), QStringLiteral("legacy-identifier"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(MachineIdentifier, WithoutASerialItIsRandomThenStable)
{
    for (const std::optional<QString> &serial : {std::optional<QString>(), std::optional<QString>(QString())}) {
        test::memorySecretStore().reset();
        serialIs(serial);
        const QString identifier = Preferences::uid();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(identifier).hasMatch())
            << identifier.toStdString();
        EXPECT_EQ(Preferences::uid(), identifier);
    }
    EXPECT_TRUE(lines.isEmpty()) << "the random fallback prints nothing";
}

TEST_F(MachineIdentifier, ARefusedStoreIsIgnoredAndTheSerialGivesTheSameIdentifierAgain)
{
    serialIs(QStringLiteral("SERIAL"));
    test::memorySecretStore().failOperation(MemorySecretStore::Operation::Add, keychainInteractionNotAllowed);
    const QString first = Preferences::uid();
    EXPECT_EQ(first, expectedIdentifier("SERIAL"));
    EXPECT_EQ(lines.size(), 1) << "only the derivation line, no keychain error";
    EXPECT_EQ(Preferences::uid(), first);
}

} // namespace
