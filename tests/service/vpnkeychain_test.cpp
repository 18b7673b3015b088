#include "keychainenvironment.h"

#include "platform/keychain/keychainitems.h"
#include "service/osstatuserror.h"
#include "service/preferences.h"
#include "service/vpnkeychain.h"

#include <gtest/gtest.h>

using namespace morvane;
using Operation = MemorySecretStore::Operation;

namespace {

const QString service = QStringLiteral("app.example.vpn");
const QString account = QStringLiteral("vpnPassword");

MemorySecretStore &store()
{
    return test::memorySecretStore();
}

// The reference the keychain itself holds for the item.
QByteArray referenceInKeychain()
{
    KeychainResult result;
    EXPECT_EQ(keychainCopyMatching(
                  KeychainQuery{.service = service, .account = account, .returnPersistentReference = true}, &result),
              keychainSuccess);
    return result.persistentReference.value_or(QByteArray());
}

void storeItem(const QByteArray &data)
{
    ASSERT_EQ(keychainAdd(KeychainQuery{.service = service, .account = account, .data = data}), keychainSuccess);
}

TEST(VPNKeychain, WithNoItemAddsOneHoldingThePasswordAndReturnsItsReference)
{
    const QByteArray password("s3cret\0pw\xff", 10);

    const QByteArray reference = VPNKeychain::persistentReferenceFor(service, account, password);

    EXPECT_EQ(store().writeCount(), 1);
    EXPECT_EQ(store().storedData(service, account), password);
    EXPECT_FALSE(reference.isEmpty());
    EXPECT_EQ(reference, referenceInKeychain());
}

TEST(VPNKeychain, AnItemWithTheSameBytesIsNotWrittenAndItsReferenceIsReturned)
{
    storeItem("same");
    const int writesBefore = store().writeCount();

    EXPECT_EQ(VPNKeychain::persistentReferenceFor(service, account, "same"), referenceInKeychain());
    EXPECT_EQ(store().writeCount(), writesBefore);
}

TEST(VPNKeychain, AnItemWithOtherBytesIsRewrittenInPlaceKeepingItsReference)
{
    storeItem("old password");
    const QByteArray referenceBefore = referenceInKeychain();

    EXPECT_EQ(VPNKeychain::persistentReferenceFor(service, account, "new password"), referenceBefore);
    EXPECT_EQ(store().storedData(service, account), QByteArray("new password"));
    EXPECT_EQ(referenceInKeychain(), referenceBefore);
}

TEST(VPNKeychain, TwoCallsInARowReturnEqualReferencesAndWriteOnce)
{
    const QByteArray first = VPNKeychain::persistentReferenceFor(service, account, "pw");
    const QByteArray second = VPNKeychain::persistentReferenceFor(service, account, "pw");

    EXPECT_EQ(first, second);
    EXPECT_EQ(store().writeCount(), 1);
}

TEST(VPNKeychain, AnEmptyPasswordIsStoredLikeAnyOther)
{
    const QByteArray reference = VPNKeychain::persistentReferenceFor(service, account, QByteArray());

    EXPECT_EQ(store().storedData(service, account), QByteArray());
    EXPECT_EQ(VPNKeychain::persistentReferenceFor(service, account, QByteArray()), reference);
    EXPECT_EQ(store().writeCount(), 1);
}

// Each refusal comes out as the platform error of the OSStatus domain, with no text of its own,
// and leaves the keychain as the refusal found it.
TEST(VPNKeychain, ARefusedOperationThrowsItsStatusAndChangesNothing)
{
    const struct {
        const char *name;
        std::optional<QByteArray> existingItem;
        Operation failing;
        KeychainStatus status;
    } cases[] = {
        {"locked keychain on lookup", std::nullopt, Operation::Lookup, keychainInteractionNotAllowed},
        {"lookup of an existing item", QByteArray("old"), Operation::Lookup, keychainNotAvailable},
        {"add", std::nullopt, Operation::Add, keychainNotAvailable},
        {"update", QByteArray("old"), Operation::Update, keychainInteractionNotAllowed},
        {"an unnamed status", QByteArray("old"), Operation::Update, -34018},
    };
    for (const auto &[name, existingItem, failing, status] : cases) {
        SCOPED_TRACE(name);
        store().reset();
        if (existingItem)
            storeItem(*existingItem);
        const int writesBefore = store().writeCount();
        store().failOperation(failing, status);

        try {
            VPNKeychain::persistentReferenceFor(service, account, "new");
            ADD_FAILURE() << "nothing was thrown";
        } catch (const OSStatusError &thrown) {
            EXPECT_EQ(thrown.error(), (Error{QStringLiteral("NSOSStatusErrorDomain"), status, QString()}));
            EXPECT_EQ(thrown.error().localizedDescription(),
                      QStringLiteral("The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error %1.)")
                          .arg(status));
        }
        EXPECT_EQ(store().writeCount(), writesBefore);
        EXPECT_EQ(store().storedData(service, account), existingItem);
    }
}

} // namespace

namespace {

// A connect stores the password through the preferences just before it asks for the reference:
// the program's view of its items then knows the answer, and the keychain is asked nothing.
TEST(VPNKeychainWithTheProgramsView, AJustStoredPasswordGivesItsReferenceWithoutALookup)
{
    auto memory = std::make_unique<MemorySecretStore>();
    MemorySecretStore *keychainService = memory.get();
    std::unique_ptr<KeychainView> view = Preferences::makeKeychainView(std::move(memory));
    std::unique_ptr<SecretStore> previous = installSecretStore(std::move(view));
    const QString ours = Preferences::defaultKeychain().service();

    Preferences::setVpnPassword(QStringLiteral("s3cret"));
    const int requests = keychainService->requestCount();
    const QByteArray reference = VPNKeychain::persistentReferenceFor(ours, Preferences::Keys::vpnPassword, "s3cret");
    EXPECT_EQ(keychainService->requestCount(), requests);
    StoredSecret stored;
    EXPECT_EQ(keychainService->find(ours, Preferences::Keys::vpnPassword, &stored), keychainSuccess);
    EXPECT_EQ(reference, stored.persistentReference);

    // Another password is looked up and written as without the view.
    EXPECT_EQ(VPNKeychain::persistentReferenceFor(ours, Preferences::Keys::vpnPassword, "changed"), reference);
    EXPECT_EQ(keychainService->storedData(ours, Preferences::Keys::vpnPassword), QByteArray("changed"));
    installSecretStore(std::move(previous));
}

} // namespace
