#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace morvane {

// The machine's serial number as the firmware reports it, or nothing where it reports none.
std::optional<QString> machineSerialNumber();

// Replaces where the serial number comes from (tests); an empty function restores the firmware.
void setMachineSerialNumberProvider(std::function<std::optional<QString>()> provider);

} // namespace morvane
