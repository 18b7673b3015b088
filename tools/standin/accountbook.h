#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace morvane::standin {

// The accounts of the stand-in and the access tokens it handed out; safe to use from the
// server's threads. The demo account always exists. With a state file, accounts made by
// sign-up and tokens survive a restart, so an application that stayed logged in stays so.
class AccountBook {
public:
    static inline const std::string demoEmail = "demo@morvane.test";
    static inline const std::string demoPassword = "demo1234";

    explicit AccountBook(std::filesystem::path stateFile = {});

    // A new token for the account, or nothing when the name or the password is wrong.
    std::optional<std::string> logIn(const std::string &name, const std::string &password);
    // Makes the account and returns its first token; nothing when the name is taken.
    std::optional<std::string> signUp(const std::string &name, const std::string &password);
    // The account that `token` belongs to.
    std::optional<std::string> accountOf(const std::string &token) const;
    void changePassword(const std::string &name, const std::string &password);
    // Removes the account and ends its sessions; the demo account cannot be removed.
    void remove(const std::string &name);

private:
    struct Secret {
        std::string salt;
        std::string hash;
    };

    static Secret secretFor(const std::string &password);
    static bool matches(const Secret &secret, const std::string &password);
    std::string issueToken(const std::string &name); // with the mutex held
    void load();
    void save() const; // with the mutex held

    std::filesystem::path m_stateFile;
    mutable std::mutex m_mutex;
    std::map<std::string, Secret> m_accounts;
    std::map<std::string, std::string> m_tokens; // token → account
};

} // namespace morvane::standin
