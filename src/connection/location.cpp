#include "connection/location.h"

#include "platform/json/strictreader.h"

namespace morvane {

Location Location::decode(const StrictReader &reader)
{
    Location location;
    location.latitude = reader.float32("latitude");
    location.longitude = reader.float32("longitude");
    return location;
}

} // namespace morvane
