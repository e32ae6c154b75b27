#pragma once
// The program's version and the texts that show it; the build sets the version.
#include <string_view>

#ifndef QUILLORA_VERSION
#error "the build defines QUILLORA_VERSION"
#endif

inline constexpr std::string_view kProgramVersion = QUILLORA_VERSION;
// The window caption, which also names print jobs.
inline constexpr std::string_view kWindowCaption = "Quillora (V" QUILLORA_VERSION ")";
// The heading panel's text, letters spread out.
inline constexpr std::string_view kHeadingText = "Q u i l l o r a  (V " QUILLORA_VERSION ")";
