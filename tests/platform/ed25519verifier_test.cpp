#include "platform/updater/ed25519verifier.h"

#include "updatertestsupport.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// The first two test vectors of RFC 8032 (section 7.1).
const QByteArray emptyMessageKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
const QByteArray emptyMessageSignature = QByteArray::fromHex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
    "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
const QByteArray oneByteKey = "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=";
const QByteArray oneByteMessage = QByteArray::fromHex("72");
const QByteArray oneByteSignature = QByteArray::fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

// The neutral element of the curve's group, encoded: y = 1.
const QByteArray identityPoint = QByteArray(1, '\x01') + QByteArray(31, '\0');

QByteArray flippedBit(QByteArray bytes, int index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

TEST(Ed25519Verifier, AcceptsOnlyTheExactMessageSignedByItsKey)
{
    struct Case {
        const char *what;
        QByteArray key;
        QByteArray message;
        QByteArray signature;
        bool valid;
    };
    const Case cases[] = {
        {"empty message", emptyMessageKey, {}, emptyMessageSignature, true},
        {"one byte", oneByteKey, oneByteMessage, oneByteSignature, true},
        {"another message", oneByteKey, QByteArray::fromHex("73"), oneByteSignature, false},
        {"another key", emptyMessageKey, oneByteMessage, oneByteSignature, false},
        {"a bit of R changed", emptyMessageKey, {}, flippedBit(emptyMessageSignature, 3), false},
        {"a bit of S changed", emptyMessageKey, {}, flippedBit(emptyMessageSignature, 40), false},
        // The same S plus the group order: equal modulo the order, so only a check that S is
        // reduced refuses this second form of a valid signature.
        {"S not reduced", emptyMessageKey, {},
         QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                             "4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b"),
         false},
        {"signature one byte short", emptyMessageKey, {}, emptyMessageSignature.left(63), false},
        {"no signature", emptyMessageKey, {}, {}, false},
        // The neutral point as key and as R, with S zero: the equation holds for every message,
        // so only a check for keys and points of small order refuses it.
        {"the neutral point as key", identityPoint.toBase64(), QByteArray("any message"),
         identityPoint + QByteArray(32, '\0'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Ed25519Verifier> verifier = Ed25519Verifier::fromBase64PublicKey(c.key);
        ASSERT_TRUE(verifier);
        EXPECT_EQ(verifier->verify(c.message, c.signature), c.valid);
    }
}

TEST(Ed25519Verifier, AcceptsAFileOfMegabytesAsSignedAndRefusesItChanged)
{
    const test::SigningKey publisher;
    QByteArray contents(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 31 % 251);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(contents);
    file.close();
    const std::optional<Ed25519Verifier> verifier = Ed25519Verifier::fromBase64PublicKey(publisher.publicKeyBase64());
    ASSERT_TRUE(verifier);
    EXPECT_TRUE(verifier->verifyFile(file.fileName(), publisher.sign(contents)));
    contents[contents.size() - 1] = 'x';
    EXPECT_FALSE(verifier->verifyFile(file.fileName(), publisher.sign(contents)));
}

TEST(Ed25519Verifier, TakesOnlyThirtyTwoBytesOfBase64AsAKey)
{
    EXPECT_TRUE(Ed25519Verifier::fromBase64PublicKey("  " + emptyMessageKey + "\n"));
    EXPECT_FALSE(Ed25519Verifier::fromBase64PublicKey(QByteArray(31, 'A').toBase64()));
    EXPECT_FALSE(Ed25519Verifier::fromBase64PublicKey(QByteArray(33, 'A').toBase64()));
    EXPECT_FALSE(Ed25519Verifier::fromBase64PublicKey("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUR*="));
    EXPECT_FALSE(Ed25519Verifier::fromBase64PublicKey({}));
}

} // namespace
