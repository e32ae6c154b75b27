// The period the failure box appends to a message.
#include "FuzzCheck.h"
#include "document/ApplicationTitle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, up to U+10FFFF).
bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char *>(data), size);
    const std::string shown = failureBoxText(message);

    FUZZ_REQUIRE(shown.compare(0, message.size(), message) == 0);
    FUZZ_REQUIRE(shown.size() == message.size() || shown == std::string(message) + ".");
    // The rule reads characters: in a readable message the last one starts at its lead byte,
    // and any character of more than one byte lies above the period.
    if (validUtf8(message)) {
        bool endsAbovePeriod = false;
        if (!message.empty()) {
            std::size_t lead = message.size() - 1;
            while (lead > 0 && (static_cast<unsigned char>(message[lead]) & 0xC0) == 0x80)
                --lead;
            const unsigned char first = static_cast<unsigned char>(message[lead]);
            endsAbovePeriod = first >= 0x80 || first > '.';
        }
        FUZZ_REQUIRE((shown.size() > message.size()) == endsAbovePeriod);
    }
    // A shown text is shown again unchanged, and a readable message stays readable.
    FUZZ_REQUIRE(failureBoxText(shown) == shown);
    FUZZ_REQUIRE(!validUtf8(message) || validUtf8(shown));
    return 0;
}
