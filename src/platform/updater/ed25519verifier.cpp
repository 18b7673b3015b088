/*
 * Wraps libsodium's detached Ed25519 check. The factory accepts only a Base64 key that decodes to
 * exactly 32 bytes. Both public verify overloads lead into the private pointer-and-length one,
 * which rejects signatures that are not 64 bytes and refuses everything if the library failed to
 * initialise.
 */
#include "platform/updater/ed25519verifier.h"

#include <QFile>

#include <sodium.h>

namespace morvane {

namespace {

static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

// libsodium rather than OpenSSL: OpenSSL's crypto library is large, and loading it would add
// a tenth to every start of the application for a check that runs once per update.
bool cryptoLibraryReady()
{
    // Initialised once on first use; a failed sodium_init makes every later verification return
    // false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<Ed25519Verifier> Ed25519Verifier::fromBase64PublicKey(const QByteArray &base64PublicKey)
{
    // Trimmed so surrounding whitespace or a newline is accepted; any other bad Base64 character
    // aborts decoding and yields no verifier.
    const auto raw = QByteArray::fromBase64Encoding(base64PublicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    return Ed25519Verifier(raw.decoded);
}

bool Ed25519Verifier::verify(const QByteArray &message, const QByteArray &signature) const
{
    return verify(reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), signature);
}

bool Ed25519Verifier::verifyFile(const QString &path, const QByteArray &signature) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Mapping zero bytes is not attempted; an empty file is checked as an empty message.
    if (file.size() == 0)
        return verify(QByteArray(), signature);
    const uchar *contents = file.map(0, file.size());
    // A file that cannot be opened or mapped never verifies.
    if (!contents)
        return false;
    const bool valid = verify(contents, size_t(file.size()), signature);
    file.unmap(const_cast<uchar *>(contents));
    return valid;
}

bool Ed25519Verifier::verify(const unsigned char *message, size_t length, const QByteArray &signature) const
{
    if (signature.size() != crypto_sign_BYTES || !cryptoLibraryReady())
        return false;
    // crypto_sign_verify_detached returns 0 only for a valid signature.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), message, length,
                                       reinterpret_cast<const unsigned char *>(m_publicKey.constData()))
        == 0;
}

} // namespace morvane
