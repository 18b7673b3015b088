// What the check for a running instance costs every start, on its way to the first window:
//
//   build/default/bin/instanceclaim_benchmark
//
// BM_FirstStartClaim: what a start that finds no other instance does before anything else:
//   looks up the user's runtime folder, takes the lock and listens on a new socket; then lets
//   both go again, as the instance does when it ends (outside the timing). The runtime folder
//   is a temporary one of the benchmark's.
#include "app/instanceclaim.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

void BM_FirstStartClaim(benchmark::State &state)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    for (auto _ : state) {
        std::optional<InstanceClaim> claim = InstanceClaim::make(
            InstanceAddress(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QStringLiteral(MORVANE_BUNDLE_ID)),
            10s);
        if (claim->role != InstanceClaim::Role::First || !claim->problem.isEmpty()) {
            state.SkipWithError("the start did not become the first instance");
            break;
        }
        state.PauseTiming();
        claim.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstStartClaim)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
