#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

namespace morvane {

// Where the updater looks for updates, whom it trusts and how long it waits. The standard
// configuration comes from the build settings; tests point it at a loopback feed.
struct UpdaterConfiguration {
    QUrl feedURL;
    QByteArray publicKey; // Base64 text of the raw Ed25519 public key that signs update files
    QString currentVersion;
    QString downloadDirectory;
    // The whole feed must arrive within this time.
    std::chrono::milliseconds feedTimeout{std::chrono::seconds(30)};
    // A download ends when the server sends nothing for this long.
    std::chrono::milliseconds downloadStallTimeout{std::chrono::seconds(60)};
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};

    static UpdaterConfiguration standard();
};

} // namespace morvane
