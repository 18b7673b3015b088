#include "platform/keychain/secretservicemodule.h"

#include "platform/machine/executabledirectory.h"

#include "platform/output/diagnostics.h"

#include <QDir>
#include <QString>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace morvane {

namespace {

class UnavailableSecretStore : public SecretStore {
public:
    KeychainStatus find(const QString &, const QString &, StoredSecret *) override { return keychainNotAvailable; }
    KeychainStatus findWithoutPrompt(const QString &, const QString &, StoredSecret *) override
    {
        return keychainNotAvailable;
    }
    KeychainStatus findByReference(const QByteArray &, StoredSecret *) override { return keychainNotAvailable; }
    KeychainStatus add(const QString &, const QString &, const QByteArray &, QByteArray *) override
    {
        return keychainNotAvailable;
    }
    KeychainStatus update(const QString &, const QString &, const QByteArray &) override { return keychainNotAvailable; }
    KeychainStatus remove(const QString &, const QString &) override { return keychainNotAvailable; }
};

std::unique_ptr<SecretStore> unavailable(const QString &why)
{
    printLine(QStringLiteral("The keychain cannot be used: ") + why);
    return std::make_unique<UnavailableSecretStore>();
}

} // namespace

QString privateLibraryDirectory()
{
    const QString executable = executableDirectory();
    if (executable.isEmpty())
        return {};
    return QDir::cleanPath(executable + u'/' + QStringLiteral(MORVANE_PRIVATE_LIBDIR_FROM_BINDIR));
}

std::unique_ptr<SecretStore> loadSecretServiceStore(const QString &directory)
{
    const QByteArray path = (directory + u'/' + QStringLiteral(MORVANE_SECRET_SERVICE_MODULE)).toLocal8Bit();
    // Never unloaded: GLib's types can't be taken back once registered.
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return unavailable(QString::fromLocal8Bit(dlerror()));
    auto *make = reinterpret_cast<MakeSecretServiceStore *>(dlsym(module, makeSecretServiceStoreSymbol));
    if (!make)
        return unavailable(QString::fromLocal8Bit(dlerror()));
    return std::unique_ptr<SecretStore>(make());
}

} // namespace morvane
