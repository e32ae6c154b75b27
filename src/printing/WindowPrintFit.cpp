/*
 * Tries the full page height first and switches to the full width when the result is not narrower:
 * 200x100 on 1000x800 gives width 1600, hence 1000x500.
 */
#include "printing/WindowPrintFit.h"

#include "document/Rounding.h"

namespace printing {

DeviceSize fitToPage(DeviceSize imageSize, DeviceSize pageSize)
{
    if (imageSize.width <= 0 || imageSize.height <= 0)
        return {};
    const std::int64_t width =
        rounding::scaleRounded(imageSize.width, pageSize.height, imageSize.height);
    if (width < pageSize.width)
        return {width, pageSize.height};
    return {pageSize.width,
            rounding::scaleRounded(imageSize.height, pageSize.width, imageSize.width)};
}

} // namespace printing
