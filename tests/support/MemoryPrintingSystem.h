#pragma once
// A printing system kept in memory: printers, their answers and the jobs handed to it, with
// everything drawn on their pages. The tests of the printer object set it up and read it back.
#include "platform/print/PrintingSystem.h"

#include <memory>
#include <vector>

class MemoryPrintingSystem : public PrintingSystem {
public:
    struct Drawing {
        int page = 0;
        QRect place; // a text's top-left corner, or an image's target rectangle
        QString text;
        FontDescription font;
        bool clearBrush = false;
        QSize imageSize; // empty for a text
    };
    struct Job {
        DeviceSettings settings;
        QString title;
        int pages = 1;
        std::vector<Drawing> drawings;
        bool handedOver = false;
        bool abandoned = false;
    };

    // The printing system's state; tests change it at will.
    DefaultPrinterAnswer defaultAnswer;
    QStringList printers;
    QStringList withoutSettings; // printers that provide no settings record
    QStringList notOpening;      // printers that will not take a job
    QString refusalText;         // when set, every hand-over is refused with this text
    QList<QPageSize> sizes{QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
    QList<PaperSource> sources;
    QList<PrinterOption> options;
    int resolution = 600;
    int pageWidthUnits = 4760;
    int pageHeightUnits = 6814;
    // Thrown by the next drawing of a text, to stand for a failing draw.
    bool failNextDrawing = false;

    // What happened.
    int printerListReads = 0;
    std::vector<Job> jobs;
    // Jobs handed over, readable after the system has gone with the printer object.
    std::shared_ptr<int> handOvers = std::make_shared<int>(0);
    // The text height the surface measures: the em height and a sixth of it for the leading.
    static int lineHeightOf(int emHeight) { return emHeight + (emHeight + 5) / 6; }

    DefaultPrinterAnswer defaultPrinter() override { return defaultAnswer; }
    QStringList installedPrinters() override;
    bool defaultSettings(const QString &printer, DeviceSettings &settings) override;
    QList<QPageSize> pageSizes(const QString &) override { return sizes; }
    QList<PaperSource> paperSources(const QString &) override { return sources; }
    QList<PrinterOption> printerOptions(const QString &, const QStringList &) override
    {
        return options;
    }
    std::unique_ptr<PrintSurface> openJob(const DeviceSettings &settings,
                                          const QString &title) override;
};
