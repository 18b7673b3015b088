#pragma once

#include "loopbackservice.h"

namespace morvane::test {

// A loopback service that the client's endpoints talk to, under "api/", while it lives.
class ClientLoopbackService : public LoopbackService {
public:
    ClientLoopbackService();
    ~ClientLoopbackService();

    // A base endpoint on which nothing listens any more.
    static QString closedServerPath();
};

} // namespace morvane::test
