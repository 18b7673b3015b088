/*
 * Redeems codes: the withdrawn and unknown ones need no state, and the valid one succeeds on its
 * first call only.
 */
#include "voucherbook.h"

namespace morvane::standin {

VoucherBook::Outcome VoucherBook::redeem(const std::string &code)
{
    if (code == withdrawnCode)
        return Outcome::withdrawn;
    if (code != validCode)
        return Outcome::unknown;
    std::lock_guard lock(m_mutex);
    return m_used.insert(code).second ? Outcome::applied : Outcome::alreadyUsed;
}

} // namespace morvane::standin
