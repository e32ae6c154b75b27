#include "document/TextFileFormat.h"

#include "document/Cp1252.h"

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

std::size_t EditorTextDecoder::decode(std::string_view bytes, char16_t *out)
{
    char16_t *const start = out;
    for (const char byte : bytes) {
        if (byte == '\0') {
            sawNul_ = true;
            break;
        }
        if (byte == '\n' && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            *out++ = u'\n';
            ++lineBreaks_;
        } else {
            *out++ = cp1252::toUnicode(static_cast<unsigned char>(byte));
        }
    }
    const auto written = static_cast<std::size_t>(out - start);
    characters_ += written;
    return written;
}

bool containsNul(std::string_view bytes)
{
    return bytes.find('\0') != std::string_view::npos;
}

} // namespace textformat
