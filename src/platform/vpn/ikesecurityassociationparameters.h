#pragma once

#include <QtGlobal>

namespace morvane {

enum class IKEEncryptionAlgorithm : qint64 {
    DES = 1,
    TripleDES = 2,
    AES128 = 3,
    AES256 = 4,
    AES128GCM = 5,
    AES256GCM = 6,
    ChaCha20Poly1305 = 7,
};

enum class IKEIntegrityAlgorithm : qint64 {
    SHA96 = 1,
    SHA160 = 2,
    SHA256 = 3,
    SHA384 = 4,
    SHA512 = 5,
};

// The IKE group numbers; 31 is Curve25519.
enum class DiffieHellmanGroup : qint64 {
    Invalid = 0,
    Group1 = 1,
    Group2 = 2,
    Group5 = 5,
    Group14 = 14,
    Group15 = 15,
    Group16 = 16,
    Group17 = 17,
    Group18 = 18,
    Group19 = 19,
    Group20 = 20,
    Group21 = 21,
    Group31 = 31,
    Group32 = 32,
};

// The algorithms of one security association (the IKE one or the child one).
struct IKESecurityAssociationParameters {
    IKEEncryptionAlgorithm encryptionAlgorithm = IKEEncryptionAlgorithm::AES256;
    IKEIntegrityAlgorithm integrityAlgorithm = IKEIntegrityAlgorithm::SHA256;
    DiffieHellmanGroup diffieHellmanGroup = DiffieHellmanGroup::Group14;

    friend bool operator==(const IKESecurityAssociationParameters &, const IKESecurityAssociationParameters &) = default;
};

} // namespace morvane
