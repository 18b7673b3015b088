#pragma once

#include "platform/keychain/memorysecretstore.h"

#include <condition_variable>
#include <mutex>

namespace morvane::test {

// A memory keychain whose lookups wait until the test lets them go on, as one does while the
// desktop's unlock prompt is up. Lookups run on another thread than the test's.
class HeldLookups : public MemorySecretStore {
public:
    KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) override
    {
        const KeychainStatus status = MemorySecretStore::find(service, account, found);
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_done = true;
        return status;
    }

    // Whether a lookup has found its answer and waits to hand it over.
    bool waiting()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    void awaitLookup()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting; });
    }

    // Whether a lookup has been let go on.
    bool done()
    {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }

    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_released = false;
    bool m_done = false;
};

} // namespace morvane::test
