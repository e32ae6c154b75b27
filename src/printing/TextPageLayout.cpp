#include "printing/TextPageLayout.h"

#include <algorithm>

namespace printing {

std::int64_t linesPerPage(std::int64_t lineHeight, std::int64_t pageHeight)
{
    if (lineHeight <= 0)
        return 1;
    const std::int64_t room = pageHeight - kFirstLineTop;
    return std::max<std::int64_t>(1, room / lineHeight);
}

TextLinePlace placeTextLine(std::int64_t index, std::int64_t lineHeight, std::int64_t pageHeight)
{
    // Lines without height all stand at the top of the first page's text.
    if (lineHeight <= 0)
        return {0, {kTextLeft, kFirstLineTop}};
    const std::int64_t perPage = linesPerPage(lineHeight, pageHeight);
    const std::int64_t page = index / perPage;
    const std::int64_t row = index % perPage;
    return {page, {kTextLeft, kFirstLineTop + row * lineHeight}};
}

} // namespace printing
