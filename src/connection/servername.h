#pragma once

#include <QString>

namespace morvane {

// Whether `name` may be handed to the system's VPN service as the server to connect to and the
// identity it must prove: a host name (letters, digits and hyphens in dot-separated labels of 1 to
// 63 characters, none starting or ending with a hyphen, at most 253 in all) or an IPv4 or IPv6
// address. Anything else could be cut short at a NUL, read as a wildcard identity, or flood the
// logs, so it is no server at all.
bool isServerName(const QString &name);

} // namespace morvane
