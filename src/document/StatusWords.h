#pragma once
// The words the status panel shows.
#include <string_view>

namespace status {

inline constexpr std::string_view kYes = "ja";
inline constexpr std::string_view kNo = "nein";
inline constexpr std::string_view kNotGiven = "<nicht vergeben>";
inline constexpr std::string_view kNotYet = "-";
inline constexpr std::string_view kNewFileName = "neu.txt";
inline constexpr std::string_view kNewFileExtension = ".txt";

// "ja" becomes "nein" and anything else "ja": the key-state indicators count presses.
inline std::string_view toggled(std::string_view shown)
{
    return shown == kYes ? kNo : kYes;
}

} // namespace status
