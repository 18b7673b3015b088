#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace morvane {

// Checks Ed25519 signatures against one public key.
class Ed25519Verifier {
public:
    // Nothing unless `base64PublicKey` is the Base64 text of a raw 32-byte Ed25519 public key.
    static std::optional<Ed25519Verifier> fromBase64PublicKey(const QByteArray &base64PublicKey);

    bool verify(const QByteArray &message, const QByteArray &signature) const;
    // The file is mapped rather than read, so large files do not need their size in memory.
    bool verifyFile(const QString &path, const QByteArray &signature) const;

private:
    explicit Ed25519Verifier(std::shared_ptr<EVP_PKEY> key) : m_key(std::move(key)) {}
    bool verify(const unsigned char *message, size_t length, const QByteArray &signature) const;

    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace morvane
