#pragma once
// What the printer object needs of the desktop's printing system: its printers, their default
// settings, and jobs to draw on. One implementation talks to CUPS, another keeps everything in
// memory for the tests.
#include "document/FontDescription.h"
#include "platform/print/DeviceSettings.h"

#include <QImage>
#include <QList>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

// The printing system's answer to the question for its default printer.
struct DefaultPrinterAnswer {
    QString name;        // empty when the system has no default printer
    bool failed = false; // the question itself failed
    int errorCode = 0;   // the system's error number, 0 when it gives none
    QString errorText;
};

struct PaperSource {
    QString keyword;
    QString label;
    bool operator==(const PaperSource &) const = default;
};

struct PrinterOptionChoice {
    QString keyword;
    QString label;
    bool operator==(const PrinterOptionChoice &) const = default;
};

// One of the printer's own options (resolution, duplex, colour mode...) with its choices.
struct PrinterOption {
    QString keyword;
    QString label;
    QList<PrinterOptionChoice> choices;
    QString defaultChoice;
    bool operator==(const PrinterOption &) const = default;
};

// The pages of one open job. Positions are device units from the top-left corner of the
// printable area; text positions are the top-left corners of character cells.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    virtual int resolution() const = 0; // vertical dots per inch
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;

    // font.height is in device units of this surface, negative for the em height.
    virtual void drawText(QPoint topLeft, const QString &text, const FontDescription &font,
                          bool clearBrush) = 0;
    virtual int textHeight(const QString &text, const FontDescription &font) = 0;
    virtual void drawImage(const QRect &target, const QImage &image) = 0;
    virtual void newPage() = 0;
    // Hands the job to the printing system; throws PrinterFailure when it refuses the job.
    virtual void finish() = 0;
    // Throws the job away; nothing of it is printed.
    virtual void abandon() = 0;
};

class PrintingSystem {
public:
    virtual ~PrintingSystem() = default;

    virtual DefaultPrinterAnswer defaultPrinter() = 0;
    // The local printers and the connections to network printers.
    virtual QStringList installedPrinters() = 0;
    // Why the printing system cannot be asked at all (its service does not answer, say) in the
    // system's words; empty while it answers.
    virtual QString unreachable() { return QString(); }
    // The printer's default settings; false when the printer provides none.
    virtual bool defaultSettings(const QString &printer, DeviceSettings &settings) = 0;
    virtual QList<QPageSize> pageSizes(const QString &printer) = 0;
    virtual QList<PaperSource> paperSources(const QString &printer) = 0;
    // The printer's own options, each with the choice it takes under `chosen` (name, value,
    // name, value...) or by default.
    virtual QList<PrinterOption> printerOptions(const QString &printer,
                                                const QStringList &chosen) = 0;
    // Null when the printer cannot be opened (it is gone, say); throws PrinterFailure with the
    // reason when it will not take a job now.
    virtual std::unique_ptr<PrintSurface> openJob(const DeviceSettings &settings,
                                                  const QString &title) = 0;
};
