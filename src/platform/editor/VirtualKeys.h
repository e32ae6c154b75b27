#pragma once
// Desktop virtual key codes for the editor's key-down notification (Caps Lock 20, Insert 45, ...).
#include <Qt>
#include <cstdint>

// The virtual key code of a Qt key; keypad tells the keypad's keys apart. 0 for keys without one.
std::uint16_t virtualKeyCode(int qtKey, bool keypad);
