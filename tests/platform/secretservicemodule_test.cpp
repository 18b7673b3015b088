#include "platform/keychain/secretservicemodule.h"
#include "platform/output/diagnostics.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// An installation missing the module: the keychain says why once and refuses every request,
// rather than failing the start.
TEST(SecretServiceModule, WithoutTheModuleTheReasonIsPrintedAndEveryRequestAnswersNotAvailable)
{
    const QTemporaryDir empty;
    QStringList printed;
    setDiagnosticsSink([&](const QString &line) { printed << line; });
    const std::unique_ptr<SecretStore> store = loadSecretServiceStore(empty.path());
    setDiagnosticsSink({});

    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.first().startsWith(QStringLiteral("The keychain cannot be used: ")));
    EXPECT_TRUE(printed.first().contains(QStringLiteral(MORVANE_SECRET_SERVICE_MODULE)));
    ASSERT_TRUE(store);
    StoredSecret found;
    QByteArray reference;
    EXPECT_EQ(store->find(QStringLiteral("service"), QStringLiteral("email"), &found), keychainNotAvailable);
    EXPECT_EQ(store->findByReference("/org/freedesktop/secrets/collection/login/1", &found), keychainNotAvailable);
    EXPECT_EQ(store->add(QStringLiteral("service"), QStringLiteral("email"), "a@b.c", &reference), keychainNotAvailable);
    EXPECT_EQ(store->update(QStringLiteral("service"), QStringLiteral("email"), "a@b.c"), keychainNotAvailable);
    EXPECT_EQ(store->remove(QStringLiteral("service"), QStringLiteral("email")), keychainNotAvailable);
}

} // namespace
