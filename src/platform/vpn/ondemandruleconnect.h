#pragma once

#include <QtGlobal>

namespace morvane {

enum class OnDemandInterfaceType : qint64 {
    Any = 0,
    Ethernet = 1,
    WiFi = 2,
    Cellular = 3,
};

// Bring the tunnel up whenever an interface of the matching kind is in use.
struct OnDemandRuleConnect {
    OnDemandInterfaceType interfaceTypeMatch = OnDemandInterfaceType::Any;

    friend bool operator==(const OnDemandRuleConnect &, const OnDemandRuleConnect &) = default;
};

} // namespace morvane
