/*
 * Translates Qt key codes into desktop virtual key codes by trying rules from the most specific to
 * the most general. Keypad keys come first, then the ranges that plain arithmetic covers, and last
 * a linear search of a constant table for everything irregular. The lookup keeps no state, so the
 * result depends on the two arguments alone.
 */
#include "platform/editor/VirtualKeys.h"

#include <array>
#include <utility>

namespace {

using Entry = std::pair<int, std::uint16_t>;

// Keys whose Qt code differs from the virtual key code. Shifted symbols of the German layout
// map to the key that carries them, as the desktop reports the key and not the character.
constexpr std::array kTable = {
    Entry{Qt::Key_Backspace, 8},    Entry{Qt::Key_Tab, 9},          Entry{Qt::Key_Backtab, 9},
    Entry{Qt::Key_Clear, 12},       Entry{Qt::Key_Return, 13},      Entry{Qt::Key_Enter, 13},
    Entry{Qt::Key_Shift, 16},       Entry{Qt::Key_Control, 17},     Entry{Qt::Key_Alt, 18},
    Entry{Qt::Key_AltGr, 18},       Entry{Qt::Key_Pause, 19},       Entry{Qt::Key_CapsLock, 20},
    Entry{Qt::Key_Escape, 27},      Entry{Qt::Key_Space, 32},       Entry{Qt::Key_PageUp, 33},
    Entry{Qt::Key_PageDown, 34},    Entry{Qt::Key_End, 35},         Entry{Qt::Key_Home, 36},
    Entry{Qt::Key_Left, 37},        Entry{Qt::Key_Up, 38},          Entry{Qt::Key_Right, 39},
    Entry{Qt::Key_Down, 40},        Entry{Qt::Key_Print, 44},       Entry{Qt::Key_Insert, 45},
    Entry{Qt::Key_Delete, 46},      Entry{Qt::Key_Meta, 91},        Entry{Qt::Key_Menu, 93},
    Entry{Qt::Key_NumLock, 144},    Entry{Qt::Key_ScrollLock, 145}, Entry{Qt::Key_Exclam, '1'},
    Entry{Qt::Key_QuoteDbl, '2'},   Entry{Qt::Key_section, '3'},    Entry{Qt::Key_Dollar, '4'},
    Entry{Qt::Key_Percent, '5'},    Entry{Qt::Key_Ampersand, '6'},  Entry{Qt::Key_Slash, '7'},
    Entry{Qt::Key_ParenLeft, '8'},  Entry{Qt::Key_ParenRight, '9'}, Entry{Qt::Key_Equal, '0'},
    Entry{Qt::Key_Udiaeresis, 186}, Entry{Qt::Key_Plus, 187},       Entry{Qt::Key_Asterisk, 187},
    Entry{Qt::Key_Comma, 188},      Entry{Qt::Key_Semicolon, 188},  Entry{Qt::Key_Minus, 189},
    Entry{Qt::Key_Underscore, 189}, Entry{Qt::Key_Period, 190},     Entry{Qt::Key_Colon, 190},
    Entry{Qt::Key_NumberSign, 191}, Entry{Qt::Key_Apostrophe, 191}, Entry{Qt::Key_Odiaeresis, 192},
    Entry{Qt::Key_ssharp, 219},     Entry{Qt::Key_Question, 219},   Entry{Qt::Key_AsciiCircum, 220},
    Entry{Qt::Key_degree, 220},     Entry{Qt::Key_acute, 221},      Entry{Qt::Key_Dead_Acute, 221},
    Entry{Qt::Key_Dead_Grave, 221}, Entry{Qt::Key_Adiaeresis, 222}, Entry{Qt::Key_Less, 226},
    Entry{Qt::Key_Greater, 226},    Entry{Qt::Key_Bar, 226},
};

} // namespace

std::uint16_t virtualKeyCode(int qtKey, bool keypad)
{
    // This has to precede the general digit test, which would otherwise claim keypad digits: 5
    // gives 101 on the keypad but 53 on the main row.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>(96 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        // Either decimal separator gives the same code, so the result does not depend on which one
        // the layout puts on the keypad.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 110;
        case Qt::Key_Slash:
            return 111;
        // Other keypad keys share the codes of their main counterparts below, such as Enter with
        // 13 or Home with 36.
        default:
            break;
        }
    }
    // For these keys Qt's code is the character's own and equals the virtual key code. The range
    // test also keeps larger Qt codes from being cut to 16 bits.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<std::uint16_t>(qtKey);
    // Qt numbers the function keys consecutively, so F5 gives 112 + 4 = 116 and F24 gives 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(112 + (qtKey - Qt::Key_F1));
    for (const auto &[key, code] : kTable)
        if (key == qtKey)
            return code;
    return 0;
}
