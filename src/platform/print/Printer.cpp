/*
 * Keeps the current printer's settings and at most one open job, whose surface pointer is also the
 * printing state. The settings are filled from the default printer at their first use, or replaced
 * by a dialog through takeSettings. beginDocument opens the surface, drawing, measuring and
 * newPage need it, and endDocument or abandonDocument gives it up; calls out of that order are
 * mostly refused with a PrinterFailure.
 */
#include "platform/print/Printer.h"

#include "platform/app/Failures.h"

#include <QCoreApplication>

Printer::Printer(std::unique_ptr<PrintingSystem> system)
    : system_(std::move(system)), spooling_([] { QCoreApplication::processEvents(); })
{
}

Printer::~Printer()
{
    if (!surface_)
        return;
    // An exception leaving a destructor would terminate the program, so a PlatformFailure from the
    // hand-over stops here.
    try {
        surface_->finish();
    } catch (const PlatformFailure &) {
        // The program is ending: there is nobody left to tell.
    }
}

const QStringList &Printer::installedPrinters()
{
    if (!installed_)
        installed_ = system_->installedPrinters();
    return *installed_;
}

const QStringList &Printer::printersNow()
{
    installed_ = system_->installedPrinters();
    return *installed_;
}

const DeviceSettings &Printer::deviceSettings()
{
    if (current_)
        return *current_;
    const DefaultPrinterAnswer answer = system_->defaultPrinter();
    if (answer.failed) {
        // Without an error code there is nothing to put into the detailed message, so the general
        // one is used.
        if (answer.errorCode == 0)
            throw SystemFailure(kSystemCallFailed);
        throw SystemFailure(QStringLiteral("Systemfehler.  Code: %1.\r\n%2")
                                .arg(answer.errorCode)
                                .arg(answer.errorText)
                                .toStdString());
    }
    QString found;
    if (!answer.name.isEmpty())
        for (const QString &name : installedPrinters())
            if (name.compare(answer.name, Qt::CaseInsensitive) == 0) {
                // The match ignores case, but the list's own spelling is kept, as later lookups go
                // by that name.
                found = name;
                break;
            }
    if (found.isEmpty())
        throw PrinterFailure(kNoDefaultPrinter);
    DeviceSettings settings;
    // A printer that provides no settings still becomes current, with a blank record that holds
    // just its name.
    if (!system_->defaultSettings(found, settings))
        settings = DeviceSettings{};
    settings.printer = found;
    current_ = settings;
    return *current_;
}

void Printer::takeSettings(const DeviceSettings &chosen)
{
    if (printing())
        throw PrinterFailure(kPrinting);
    current_ = chosen;
}

void Printer::setCopies(int copies)
{
    // The record read here is only a probe: a printer that provides none refuses the copy count.
    // The deviceSettings call in the condition also guarantees that current_ is filled before it
    // is dereferenced below.
    DeviceSettings defaults;
    if (!system_->defaultSettings(deviceSettings().printer, defaults))
        throw PrinterFailure(kNotAvailable);
    current_->copies = copies;
}

void Printer::beginDocument()
{
    if (printing())
        throw PrinterFailure(kPrinting);
    // Held in a local until the font is converted, so a refused or failed start leaves the state
    // idle.
    std::unique_ptr<PrintSurface> surface = system_->openJob(deviceSettings(), title_);
    if (!surface)
        throw PrinterFailure(kInvalidPrinter);
    // The font keeps its size in points on the new resolution.
    const int resolution = surface->resolution();
    if (resolution != fontResolution_) {
        // The points must be read before fontResolution_ changes, since fontSize converts with the
        // old resolution and setFontSize with the new one.
        const int points = fontSize();
        fontResolution_ = resolution;
        setFontSize(points);
    }
    surface_ = std::move(surface);
}

PrintSurface &Printer::openSurface()
{
    if (!surface_)
        throw PrinterFailure(kNotPrinting);
    return *surface_;
}

void Printer::newPage()
{
    PrintSurface &surface = openSurface();
    spooling_();
    // The callback may have let a nested command in; it is refused and leaves this job alone.
    surface.newPage();
}

void Printer::endDocument()
{
    // Refuses when no job is open, before the callback gets to run.
    openSurface();
    spooling_();
    // Idle again whatever the printing system answers.
    std::unique_ptr<PrintSurface> surface = std::move(surface_);
    // The member is already empty here, so even if finish throws, printing() is false and a new
    // job can begin.
    surface->finish();
}

void Printer::abandonDocument()
{
    // Unlike endDocument, this accepts an idle printer and does nothing.
    if (!surface_)
        return;
    std::unique_ptr<PrintSurface> surface = std::move(surface_);
    surface->abandon();
}

void Printer::setFontSize(int points)
{
    // Stored negative to mark an em height, which fontSize turns positive again before converting
    // back.
    font_.height = -emHeightForPoints(points, fontResolution_);
}

int Printer::fontSize() const
{
    // A positive height is the full cell; the size in points is taken from it as it stands.
    const int em = font_.height < 0 ? -font_.height : font_.height;
    return pointsForEmHeight(em, fontResolution_);
}

void Printer::drawText(int x, int y, const QString &text)
{
    openSurface().drawText(QPoint(x, y), text, font_, clearBrush_);
}

int Printer::textHeight(const QString &text)
{
    return openSurface().textHeight(text, font_);
}

void Printer::drawImage(const QRect &target, const QImage &image)
{
    openSurface().drawImage(target, image);
}

int Printer::pageWidth()
{
    return openSurface().pageWidth();
}

int Printer::pageHeight()
{
    return openSurface().pageHeight();
}
