#include "accountbook.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace morvane::standin {

namespace {

std::string hex(const unsigned char *bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::string randomHex(size_t byteCount)
{
    std::vector<unsigned char> bytes(byteCount);
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw std::runtime_error("no random bytes to be had");
    return hex(bytes.data(), bytes.size());
}

std::string sha256Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest, length);
}

} // namespace

AccountBook::AccountBook(std::filesystem::path stateFile)
    : m_stateFile(std::move(stateFile))
{
    load();
    m_accounts.insert_or_assign(demoEmail, secretFor(demoPassword));
}

AccountBook::Secret AccountBook::secretFor(const std::string &password)
{
    Secret secret{randomHex(16), {}};
    secret.hash = sha256Hex(secret.salt + password);
    return secret;
}

bool AccountBook::matches(const Secret &secret, const std::string &password)
{
    return sha256Hex(secret.salt + password) == secret.hash;
}

std::optional<std::string> AccountBook::logIn(const std::string &name, const std::string &password)
{
    std::lock_guard lock(m_mutex);
    const auto account = m_accounts.find(name);
    if (account == m_accounts.end() || !matches(account->second, password))
        return std::nullopt;
    return issueToken(name);
}

std::optional<std::string> AccountBook::signUp(const std::string &name, const std::string &password)
{
    std::lock_guard lock(m_mutex);
    if (!m_accounts.try_emplace(name, secretFor(password)).second)
        return std::nullopt;
    return issueToken(name);
}

std::optional<std::string> AccountBook::accountOf(const std::string &token) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_tokens.find(token);
    if (found == m_tokens.end())
        return std::nullopt;
    return found->second;
}

void AccountBook::changePassword(const std::string &name, const std::string &password)
{
    std::lock_guard lock(m_mutex);
    if (const auto account = m_accounts.find(name); account != m_accounts.end()) {
        account->second = secretFor(password);
        save();
    }
}

void AccountBook::remove(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    if (name == demoEmail)
        return;
    m_accounts.erase(name);
    std::erase_if(m_tokens, [&name](const auto &token) { return token.second == name; });
    save();
}

std::string AccountBook::issueToken(const std::string &name)
{
    std::string token = randomHex(32);
    m_tokens.emplace(token, name);
    save();
    return token;
}

void AccountBook::load()
{
    if (m_stateFile.empty() || !std::filesystem::exists(m_stateFile))
        return;
    try {
        const nlohmann::json state = nlohmann::json::parse(std::ifstream(m_stateFile));
        for (const auto &[name, secret] : state.at("accounts").items())
            m_accounts.insert_or_assign(name, Secret{secret.at("salt").get<std::string>(), secret.at("hash").get<std::string>()});
        for (const auto &[token, name] : state.at("tokens").items())
            m_tokens.insert_or_assign(token, name.get<std::string>());
    } catch (const nlohmann::json::exception &error) {
        std::cerr << "morvane-standin: ignoring the unreadable state file " << m_stateFile << ": " << error.what()
                  << std::endl;
        m_accounts.clear();
        m_tokens.clear();
    }
}

void AccountBook::save() const
{
    if (m_stateFile.empty())
        return;
    nlohmann::json state = {{"accounts", nlohmann::json::object()}, {"tokens", m_tokens}};
    for (const auto &[name, secret] : m_accounts)
        if (name != demoEmail)
            state["accounts"][name] = {{"salt", secret.salt}, {"hash", secret.hash}};
    // Written aside and moved into place, so a stand-in stopped mid-write leaves the old state.
    const std::filesystem::path partial = m_stateFile.string() + ".partial";
    std::error_code error;
    {
        std::ofstream out(partial);
        // It holds session tokens: for the owner's eyes only.
        std::filesystem::permissions(partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     error);
        out << state.dump(2) << '\n';
    }
    if (!error)
        std::filesystem::rename(partial, m_stateFile, error);
    if (error)
        std::cerr << "morvane-standin: cannot write the state file " << m_stateFile << ": " << error.message()
                  << std::endl;
}

} // namespace morvane::standin
