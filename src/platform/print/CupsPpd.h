#pragma once
// A printer's PPD file as the scheduler hands it out: the printer's own options with their
// choices and defaults. Printers without a driver (raw queues, IPP Everywhere) have none.
#include "platform/print/PrintingSystem.h"

#include <QHash>

// The options the PPD of the printer offers for choosing, in the PPD's order, with the choice
// each takes when `chosen` (name, value, name, value...) names none. Page size and paper source
// are left out: the setup dialog offers them in their own way; so are the installed hardware's.
// Labels are the PPD's German text, else our German name of a common option, else the PPD's.
QList<PrinterOption> ppdOptions(const QString &printer, const QStringList &chosen = {});

// The labels the PPD of the printer gives its paper sources (InputSlot), under the choice's
// keyword in lower case without punctuation ("tray2" for "Tray2"), which is how IPP's names of
// the sources ("tray-2") compare with them: the PPD's German text, else its own.
QHash<QString, QString> ppdSourceLabels(const QString &printer);
