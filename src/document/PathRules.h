#pragma once
// The parts of a file name, found from the end of the path. The delimiter set is a parameter:
// this platform separates folders with "/", while the backslash-and-colon form of the other
// desktop stays available (and testable).
#include <string>
#include <string_view>

namespace pathrules {

inline constexpr std::string_view kPosixDelimiters = "/";
inline constexpr std::string_view kWindowsDelimiters = "\\:";

// Up to and including the last delimiter; empty when there is none.
std::string directoryPart(std::string_view path, std::string_view delimiters = kPosixDelimiters);

// Everything after the last delimiter; the whole path when there is none.
std::string namePart(std::string_view path, std::string_view delimiters = kPosixDelimiters);

// From the last dot to the end, when no delimiter follows that dot; else empty.
std::string extensionPart(std::string_view path, std::string_view delimiters = kPosixDelimiters);

} // namespace pathrules
