#pragma once
#include <string>
#include <string_view>

// The application's title from its program file: the name after the last "/", cut at its first
// dot, every character after the first in lower case. "/usr/bin/MY.EDIT" gives "My".
std::string applicationTitleFromPath(std::string_view programPath);

// The failure box's text: a period is appended when the message's last character has a code
// above that of the period (46), so "Fehler" and "Fehler?" end in a period and "Fehler!" stays.
std::string failureBoxText(std::string_view message);
