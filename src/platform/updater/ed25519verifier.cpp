#include "platform/updater/ed25519verifier.h"

#include <QFile>

#include <openssl/evp.h>

namespace morvane {

namespace {
constexpr qsizetype publicKeyLength = 32;
constexpr qsizetype signatureLength = 64;
} // namespace

std::optional<Ed25519Verifier> Ed25519Verifier::fromBase64PublicKey(const QByteArray &base64PublicKey)
{
    const auto raw = QByteArray::fromBase64Encoding(base64PublicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != publicKeyLength)
        return std::nullopt;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.decoded.constData()), size_t(raw.decoded.size()));
    if (!key)
        return std::nullopt;
    return Ed25519Verifier(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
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
    if (file.size() == 0)
        return verify(QByteArray(), signature);
    const uchar *contents = file.map(0, file.size());
    if (!contents)
        return false;
    const bool valid = verify(contents, size_t(file.size()), signature);
    file.unmap(const_cast<uchar *>(contents));
    return valid;
}

bool Ed25519Verifier::verify(const unsigned char *message, size_t length, const QByteArray &signature) const
{
    if (signature.size() != signatureLength)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), message, length)
        == 1;
}

} // namespace morvane
