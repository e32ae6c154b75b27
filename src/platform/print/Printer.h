#pragma once
// The printer object: one for the run. It holds the current printer with its device settings,
// the title of the next job, the job state (idle or printing) and the drawing surface of the open
// job, whose font and brush style last from one job to the next. Every refusal is a
// PrinterFailure or SystemFailure carrying the German message the failure box shows.
#include "document/FontDescription.h"
#include "platform/print/DeviceSettings.h"
#include "platform/print/PrintingSystem.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Printer {
public:
    static constexpr const char *kNoDefaultPrinter = "Zur Zeit ist kein Standard-Drucker gewählt";
    static constexpr const char *kPrinting = "Druckvorgang läuft";
    static constexpr const char *kInvalidPrinter = "Ausgewählter Drucker ist ungültig";
    static constexpr const char *kNotAvailable =
        "Operation auf ausgewähltem Drucker nicht verfügbar";
    static constexpr const char *kNotPrinting = "Der Drucker druckt aktuell nicht";
    // %1 is the system's description of the error.
    static constexpr const char *kSpoolNotWritten =
        "Der Druckauftrag kann nicht geschrieben werden. %1";
    static constexpr const char *kSystemCallFailed =
        "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen";
    // The screen's resolution, which the surface's font is worked out for until a job begins.
    static constexpr int kScreenResolution = 96;

    explicit Printer(std::unique_ptr<PrintingSystem> system);
    // A job still open is handed to the printing system.
    ~Printer();
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    PrintingSystem &system() { return *system_; }

    // The current printer's settings. With no printer current yet, the system's default printer
    // becomes current first; failing that, nothing changes and the lookup is tried again later.
    const DeviceSettings &deviceSettings();
    // The installed printers, read from the printing system at the first lookup of the run or
    // as printersNow last read them.
    const QStringList &installedPrinters();
    // The installed printers as the printing system has them now, for a dialog that offers them.
    const QStringList &printersNow();

    // A dialog's confirmation: the chosen printer and settings become current.
    void takeSettings(const DeviceSettings &chosen);
    // The copy count of the current settings.
    void setCopies(int copies);

    const QString &title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }

    bool printing() const { return surface_ != nullptr; }
    void beginDocument();
    void newPage();
    void endDocument();
    // Throws the open job away, nothing of it printed; the state is idle afterwards.
    void abandonDocument();

    // The surface's font. Its height is in device units of the resolution it was worked out
    // for; set the size in points through setFontSize.
    FontDescription &font() { return font_; }
    void setFontSize(int points);
    int fontSize() const;
    void setBrushClear(bool clear) { clearBrush_ = clear; }
    bool brushClear() const { return clearBrush_; }

    // Drawing and measuring on the open job's page, in device units; every one of them is
    // refused while no job is open. The page size is the printable area's.
    void drawText(int x, int y, const QString &text);
    int textHeight(const QString &text);
    void drawImage(const QRect &target, const QImage &image);
    int pageWidth();
    int pageHeight();

    // Runs while the printing system spools a job: between pages and before the hand-over.
    // By default it lets the window handle its pending events.
    void setSpoolingCallback(std::function<void()> callback) { spooling_ = std::move(callback); }

private:
    PrintSurface &openSurface();

    std::unique_ptr<PrintingSystem> system_;
    std::optional<QStringList> installed_;
    std::optional<DeviceSettings> current_;
    QString title_;
    std::unique_ptr<PrintSurface> surface_;
    FontDescription font_;
    // The resolution the font's height was worked out for: the screen's until a job begins.
    int fontResolution_ = kScreenResolution;
    bool clearBrush_ = false;
    std::function<void()> spooling_;
};
