#pragma once
// A font as the program describes it, whatever draws it: the screen or a printer.
#include <cstdint>
#include <string>

struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RgbColour &) const = default;
};

struct FontDescription {
    std::string name = "Arial"; // UTF-8
    // Pixels of the device the font is used on: negative for the character height without
    // internal leading (the em height), positive for the full character cell, 0 for the default.
    int height = -11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    RgbColour color;
    int charset = 1; // DEFAULT_CHARSET; 0 is ANSI_CHARSET
    int pitch = 0;   // default pitch

    bool operator==(const FontDescription &) const = default;
};

// The em height in device pixels of a size in points on a device of the given resolution: the
// integer nearest to points × dotsPerInch / 72, a half going up, computed without overflow.
int emHeightForPoints(int points, int dotsPerInch);

// The size in whole points of an em height in device pixels, nearest, a half going up.
int pointsForEmHeight(int emHeight, int dotsPerInch);
