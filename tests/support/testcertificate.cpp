#include "testcertificate.h"

#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <stdexcept>

namespace morvane::test {

namespace {

QTemporaryDir &certificateFolder()
{
    static QTemporaryDir folder(QStringLiteral(MORVANE_TEST_TMP "/certificates-XXXXXX"));
    return folder;
}

QSslConfiguration &originalDefaultConfiguration()
{
    static QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    return configuration;
}

const bool registered = registerTestEnvironmentHook({
    [] { originalDefaultConfiguration(); },
    [] { QSslConfiguration::setDefaultConfiguration(originalDefaultConfiguration()); },
});

const QString loopbackNames = QStringLiteral("IP:127.0.0.1,DNS:localhost");

} // namespace

TestCertificate::TestCertificate(const QString &name, const QString &subjectAltName)
{
    QDir().mkpath(QStringLiteral(MORVANE_TEST_TMP));
    if (!certificateFolder().isValid())
        throw std::runtime_error("cannot create a folder for test certificates");
    m_certificatePath = certificateFolder().filePath(name + QStringLiteral(".crt"));
    m_privateKeyPath = certificateFolder().filePath(name + QStringLiteral(".key"));

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"),
                   QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1/O=Morvane test ") + name,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + subjectAltName,
                   QStringLiteral("-keyout"), m_privateKeyPath,
                   QStringLiteral("-out"), m_certificatePath});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " + openssl.readAll().toStdString());
}

const TestCertificate &TestCertificate::trusted()
{
    static const TestCertificate certificate(QStringLiteral("trusted"), loopbackNames);
    return certificate;
}

const TestCertificate &TestCertificate::untrusted()
{
    static const TestCertificate certificate(QStringLiteral("untrusted"), loopbackNames);
    return certificate;
}

const TestCertificate &TestCertificate::forHostName()
{
    static const TestCertificate certificate(QStringLiteral("named"), QStringLiteral("DNS:") + hostName);
    return certificate;
}

QSslCertificate TestCertificate::certificate() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_certificatePath);
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

void trustCertificate(const QSslCertificate &certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace morvane::test
