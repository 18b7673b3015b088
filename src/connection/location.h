#pragma once

namespace morvane {

class StrictReader;

// A region's position in degrees.
struct Location {
    float latitude = 0;
    float longitude = 0;

    static Location decode(const StrictReader &reader);
};

} // namespace morvane
