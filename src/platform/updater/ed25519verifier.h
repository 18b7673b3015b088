#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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
    explicit Ed25519Verifier(QByteArray publicKey) : m_publicKey(std::move(publicKey)) {}
    bool verify(const unsigned char *message, size_t length, const QByteArray &signature) const;

    QByteArray m_publicKey;
};

} // namespace morvane
