#pragma once
// The window print's size on the page: the image keeps its aspect ratio and fills either the
// printable height or, when that would make it too wide, the printable width. It sits in the
// top-left corner of the printable area.
#include <cstdint>

namespace printing {

struct DeviceSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const DeviceSize &) const = default;
};

// imageSize in screen pixels, pageSize in device units; an empty image prints as nothing.
DeviceSize fitToPage(DeviceSize imageSize, DeviceSize pageSize);

} // namespace printing
