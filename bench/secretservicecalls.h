#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct DBusConnection DBusConnection;

// Counts the method calls that reach the Secret Service over the session bus, as a monitor of the
// bus sees them, whoever makes them (libsecret addresses the service by its unique name too).
class SecretServiceCalls {
public:
    SecretServiceCalls();
    ~SecretServiceCalls();

    SecretServiceCalls(const SecretServiceCalls &) = delete;
    SecretServiceCalls &operator=(const SecretServiceCalls &) = delete;

    // Whether the bus lets this process watch it; nothing is counted otherwise.
    bool watching() const { return m_watching; }

    // The calls seen so far, counting every call that reached the service before this one.
    int count();

private:
    void watch();

    DBusConnection *m_monitor = nullptr;
    // Sends the marker that count() waits to see go by.
    DBusConnection *m_marker = nullptr;
    std::string m_markerName;
    std::string m_serviceOwner;
    bool m_watching = false;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_seen;
    int m_calls = 0;
    unsigned m_lastMarker = 0;
    std::thread m_thread;
};
