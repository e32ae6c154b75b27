#pragma once
// Device settings to and from Qt's QPrinter, which the print dialog and the job drawing use.
#include "platform/print/DeviceSettings.h"

class QPrinter;

// The printer and its settings on the QPrinter; the margins are the printer's minimum, so that
// the page rectangle is the printable area the printer reports.
void applySettings(const DeviceSettings &settings, QPrinter &printer);

// The settings a QPrinter holds, as a dialog left them. The paper source is not Qt's: it is
// taken over from `base`. Page choices (odd or even pages, page ranges) are dropped: every job
// prints all its pages.
DeviceSettings settingsOf(const QPrinter &printer, const DeviceSettings &base);

// The options the printing system is given for a job, as name and value pairs.
using JobOptions = QList<QPair<QByteArray, QByteArray>>;
JobOptions jobOptions(const DeviceSettings &settings, const QPrinter &printer);
