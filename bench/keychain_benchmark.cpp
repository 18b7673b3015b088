// What keychain use costs in memory and descriptors, against a real keyring on a private session
// bus:
//
//   tests/support/with-secret-service build/default/bin/keychain_benchmark
//
// Each benchmark warms up, then runs a fixed number of operations and reports how much the
// resident memory grew per 1000 of them (rss_kb_per_1000) and how many descriptors were left open
// (fds_added). Absolute times depend on the machine; the growth should not. The first benchmark
// of a run also carries the allocator settling in (about 180 KB); --benchmark_repetitions=2 shows
// the steady state.
//
// BM_KeychainReads: the store finding an item by service and account and reading its bytes.
// BM_KeychainWrites: the store rewriting the bytes of that item.
// BM_KeychainReadsByReference: the store reading that item by its object path, as the VPN
//   service's agent does on each connect.
// BM_KeychainAddsAndRemoves: the store adding a second item and removing it again.
// BM_PlainDBusCalls: the reference: the same number of searches sent to the keyring as bare D-Bus
//   method calls on the shared session connection, with no keychain objects in between.
#include "platform/keychain/secretservice/libsecretstore.h"
#include "processusage.h"

#include <benchmark/benchmark.h>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

#include <functional>

using namespace morvane;

namespace {

constexpr int operations = 3000;
constexpr int warmUpOperations = 200;

const QString service = QStringLiteral("app.morvane.benchmark");
const QString account = QStringLiteral("vpnPassword");

LibsecretStore &storeWithItem()
{
    static LibsecretStore store;
    static const bool added = [] {
        store.remove(service, account);
        return store.add(service, account, "s3cret", nullptr) == keychainSuccess;
    }();
    if (!added)
        qFatal("no keyring to measure against: run through tests/support/with-secret-service");
    return store;
}

// Runs `operation` `operations` times after a warm-up that leaves one-time allocations out.
void measureGrowth(benchmark::State &state, const std::function<bool(int)> &operation)
{
    for (int round = 0; round < warmUpOperations; ++round) {
        if (!operation(round))
            return state.SkipWithError("an operation failed while warming up");
    }
    const qint64 residentBefore = residentKilobytes();
    const qint64 descriptorsBefore = openFileDescriptors();
    int round = 0;
    for (auto _ : state) {
        if (!operation(round++))
            return state.SkipWithError("an operation failed");
    }
    state.counters["rss_kb_per_1000"] = double(residentKilobytes() - residentBefore) * 1000.0 / double(round);
    state.counters["fds_added"] = double(openFileDescriptors() - descriptorsBefore);
}

void BM_KeychainReads(benchmark::State &state)
{
    LibsecretStore &store = storeWithItem();
    measureGrowth(state, [&](int) {
        StoredSecret found;
        return store.find(service, account, &found) == keychainSuccess;
    });
}

void BM_KeychainWrites(benchmark::State &state)
{
    LibsecretStore &store = storeWithItem();
    measureGrowth(state, [&](int round) {
        return store.update(service, account, QByteArray::number(round)) == keychainSuccess;
    });
}

void BM_KeychainReadsByReference(benchmark::State &state)
{
    LibsecretStore &store = storeWithItem();
    StoredSecret item;
    store.find(service, account, &item);
    measureGrowth(state, [&](int) {
        StoredSecret found;
        return store.findByReference(item.persistentReference, &found) == keychainSuccess;
    });
}

void BM_KeychainAddsAndRemoves(benchmark::State &state)
{
    LibsecretStore &store = storeWithItem();
    const QString other = QStringLiteral("token");
    measureGrowth(state, [&](int) {
        return store.add(service, other, "abc", nullptr) == keychainSuccess
            && store.remove(service, other) == keychainSuccess;
    });
}

void BM_PlainDBusCalls(benchmark::State &state)
{
    storeWithItem();
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    measureGrowth(state, [&](int) {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", serviceText.constData());
        g_variant_builder_add(&attributes, "{ss}", "account", accountText.constData());
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
            "SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    });
    g_object_unref(bus);
}

} // namespace

BENCHMARK(BM_KeychainReads)->Iterations(operations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeychainWrites)->Iterations(operations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeychainReadsByReference)->Iterations(operations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeychainAddsAndRemoves)->Iterations(operations)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDBusCalls)->Iterations(operations)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
