#include "document/TextFileFormat.h"

namespace textformat {

std::string fromFileBytes(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            text += "\r\n";
            if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += byte;
        }
    }
    return text;
}

bool containsNul(std::string_view bytes)
{
    return bytes.find('\0') != std::string_view::npos;
}

} // namespace textformat
