#pragma once
// Words of German prose, umlauts and ß included, from which the benchmarks build their texts.

inline const char16_t *const kWords[] = {
    u"der",         u"die",         u"und",          u"nicht",       u"Haus",        u"gehen",
    u"Straße",      u"schön",       u"über",         u"Mädchen",     u"Öffnung",     u"während",
    u"Zeitung",     u"Fenster",     u"Bahnhof",      u"Brötchen",    u"Fahrrad",     u"Tür",
    u"Wohnung",     u"vielleicht",  u"Rechnung",     u"Ausflug",     u"Gemüse",      u"fröhlich",
    u"Bücherei",    u"Schlüssel",   u"Eichhörnchen", u"Regenschirm", u"Kühlschrank", u"Übung",
    u"nachmittags", u"gemütlich",   u"Verabredung",  u"Umgebung",    u"Wetter",      u"heute",
    u"morgen",      u"wir",         u"sie",          u"zusammen",    u"immer",       u"Gespräch",
    u"Erklärung",   u"zuverlässig", u"Straßenbahn",  u"Ärger",       u"läuft",       u"Größe",
};
