#include "platform/print/QtPrinterSettings.h"

#include <QPrintEngine>
#include <QPrinter>

namespace {

// Qt's CUPS print engine keeps the printer's own options (name, value, name, value...) under
// this property of its engine; the print dialog's options widgets write them there.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

bool isPageChoice(const QString &name)
{
    return name == u"page-set" || name == u"page-ranges";
}

// Options the settings hold in fields of their own.
bool isOwnField(const QString &name)
{
    return isPageChoice(name) || name == u"outputorder";
}

} // namespace

void applySettings(const DeviceSettings &settings, QPrinter &printer)
{
    printer.setPrinterName(settings.printer);
    if (settings.pageSize.isValid())
        printer.setPageSize(settings.pageSize);
    printer.setPageOrientation(settings.orientation);
    // Qt keeps margins of its own whatever the printer says; the printer's minimum is what the
    // printable area is measured with.
    const QPageLayout layout = printer.pageLayout();
    printer.setPageMargins(layout.minimumMargins(), layout.units());
    printer.setCopyCount(settings.copies);
    printer.setCollateCopies(settings.collate);
    printer.setPageOrder(settings.reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    printer.setDuplex(settings.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    printer.setColorMode(settings.grayscale ? QPrinter::GrayScale : QPrinter::Color);
    printer.printEngine()->setProperty(kCupsOptions, settings.options);
}

DeviceSettings settingsOf(const QPrinter &printer, const DeviceSettings &base)
{
    DeviceSettings settings = base;
    if (printer.printerName() != base.printer)
        settings.paperSource.clear();
    settings.printer = printer.printerName();
    settings.pageSize = printer.pageLayout().pageSize();
    settings.orientation = printer.pageLayout().orientation();
    settings.copies = printer.copyCount();
    settings.collate = printer.collateCopies();
    settings.reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    settings.duplex = printer.duplex() != QPrinter::DuplexNone;
    settings.grayscale = printer.colorMode() == QPrinter::GrayScale;
    // The options the dialog names, and those of the printer setup that it leaves alone.
    const QStringList options = printer.printEngine()->property(kCupsOptions).toStringList();
    settings.options.clear();
    QStringList named;
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (!isOwnField(options.at(i))) {
            settings.options << options.at(i) << options.at(i + 1);
            named << options.at(i);
        }
    if (settings.printer == base.printer)
        for (qsizetype i = 0; i + 1 < base.options.size(); i += 2)
            if (!named.contains(base.options.at(i)))
                settings.options << base.options.at(i) << base.options.at(i + 1);
    return settings;
}

JobOptions jobOptions(const DeviceSettings &settings, const QPrinter &printer)
{
    // The options Qt's own CUPS hand-over gives, and the paper source.
    JobOptions options;
    const auto add = [&](const QByteArray &name, const QByteArray &value) {
        options.append(qMakePair(name, value));
    };
    const QPageLayout layout = printer.pageLayout();
    add("media", layout.pageSize().key().toUtf8());
    if (settings.copies > 1) {
        add("copies", QByteArray::number(settings.copies));
        if (settings.collate)
            add("Collate", "True");
    }
    // A driver's own duplex option, chosen in the printer setup, says it in the driver's words.
    bool driverDuplex = false;
    for (qsizetype i = 0; i + 1 < settings.options.size(); i += 2)
        driverDuplex = driverDuplex || settings.options.at(i) == u"Duplex";
    if (!driverDuplex) {
        if (!settings.duplex)
            add("sides", "one-sided");
        else if (layout.orientation() == QPageLayout::Portrait)
            add("sides", "two-sided-long-edge");
        else
            add("sides", "two-sided-short-edge");
    }
    if (settings.reverse)
        add("outputorder", "reverse");
    // The orientation is the PDF page's own shape; a "landscape" option would turn it again.
    if (!settings.paperSource.isEmpty())
        add("media-source", settings.paperSource.toUtf8());
    for (qsizetype i = 0; i + 1 < settings.options.size(); i += 2)
        if (!isOwnField(settings.options.at(i)))
            add(settings.options.at(i).toUtf8(), settings.options.at(i + 1).toUtf8());
    return options;
}
