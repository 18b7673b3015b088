#pragma once

#include <mutex>
#include <set>
#include <string>

namespace morvane::standin {

// The voucher codes the stand-in knows: one that works once, one that was withdrawn.
class VoucherBook {
public:
    static inline const std::string validCode = "MORVANE-DEMO";
    static inline const std::string withdrawnCode = "MORVANE-WITHDRAWN";

    enum class Outcome { applied, unknown, alreadyUsed, withdrawn };

    Outcome redeem(const std::string &code);

private:
    std::mutex m_mutex;
    std::set<std::string> m_used;
};

} // namespace morvane::standin
