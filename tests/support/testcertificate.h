#pragma once

#include <QSslCertificate>
#include <QString>

namespace morvane::test {

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl command line
// in a temporary folder the first time it is asked for. There are two distinct ones, so a test
// can trust one and meet a server that presents the other, and a third for a host name only.
class TestCertificate {
public:
    static const TestCertificate &trusted();
    static const TestCertificate &untrusted();
    // For `hostName` alone: a client that reaches the server at its address must check this name.
    static const TestCertificate &forHostName();
    static inline const QString hostName = QStringLiteral("api.morvane.test");

    QString certificatePath() const { return m_certificatePath; }
    QString privateKeyPath() const { return m_privateKeyPath; }
    QSslCertificate certificate() const;

private:
    TestCertificate(const QString &name, const QString &subjectAltName);

    QString m_certificatePath;
    QString m_privateKeyPath;
};

// Makes the TLS layer of the process accept servers that present `certificate`, until the
// next test begins (the default TLS configuration is restored before every test).
void trustCertificate(const QSslCertificate &certificate);

} // namespace morvane::test
