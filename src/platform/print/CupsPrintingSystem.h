#pragma once
// The desktop's printing system: CUPS, through Qt's print support for the printers' settings
// and the drawing, and through libcups for what Qt does not tell: the default printer's lookup
// error, whether a queue takes jobs, and whether it accepted the job handed to it.
#include "platform/print/PrintingSystem.h"

class CupsPrintingSystem : public PrintingSystem {
public:
    DefaultPrinterAnswer defaultPrinter() override;
    QStringList installedPrinters() override;
    QString unreachable() override;
    bool defaultSettings(const QString &printer, DeviceSettings &settings) override;
    QList<QPageSize> pageSizes(const QString &printer) override;
    QList<PaperSource> paperSources(const QString &printer) override;
    QList<PrinterOption> printerOptions(const QString &printer, const QStringList &chosen) override;
    std::unique_ptr<PrintSurface> openJob(const DeviceSettings &settings,
                                          const QString &title) override;
};
