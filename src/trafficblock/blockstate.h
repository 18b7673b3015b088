#pragma once

#include "trafficblock/blockrequest.h"

#include <optional>
#include <string>

namespace morvane::trafficblock {

// The request whose block is in force, kept by the helper beside the table in /run: readable by
// everyone (the application learns from it at start what a previous run left up), and gone with
// the table when the machine restarts.
namespace BlockState {

inline constexpr const char *folder = "/run/morvane";
inline constexpr const char *file = "/run/morvane/traffic-block";

// Records `request` as in force: an Up request is written in place of any other, a Down one
// removes the record. Returns what failed, if anything.
std::optional<std::string> record(const BlockRequest &request);

} // namespace BlockState

} // namespace morvane::trafficblock
