#pragma once
// Qt's printer properties window ("Druckereigenschaften"), which the print dialog's
// "Eigenschaften" opens. Qt makes it on the printer's own defaults (paper and driver options
// alike) with libcups's English texts and no access keys; here it is put right.
#include "platform/print/DeviceSettings.h"

#include <QString>
#include <QStringList>

class QDialog;

class PrinterPropertiesWindow {
public:
    explicit PrinterPropertiesWindow(QDialog *window) : window_(window) {}

    // The driver's options under the German labels the printer setup gives them, their group
    // without a name of its own as "Allgemein" rather than "General", and an access key for
    // each of its choices and tabs, kept apart from one another.
    void speakGermanWithAccessKeys(const QString &printer);
    // Puts the settings' paper, orientation and driver choices into the window, the choices as
    // those it goes back to when cancelled.
    void show(const DeviceSettings &settings);
    // The driver's choices the window holds, into `options` (name, value...): each that differs
    // from the driver's default replaces the option's value there, each at the default drops it.
    void takeDriverChoices(QStringList &options) const;

private:
    QDialog *window_;
};
