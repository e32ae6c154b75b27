#include "platform/print/CupsPrintSurface.h"

#include "platform/app/Failures.h"
#include "platform/editor/QtFonts.h"
#include "platform/print/Printer.h"
#include "platform/print/QtPrinterSettings.h"

#include <QFontMetrics>
#include <cups/cups.h>
#include <vector>

namespace {

// A font name holds at most 31 characters.
constexpr int kFontNameLimit = 31;

QFont printerFont(const FontDescription &description)
{
    QFont font(QString::fromStdString(description.name).left(kFontNameLimit));
    // Heights are device units of the printer: negative for the em height, which is Qt's
    // pixel size, positive for the whole cell, which comes close enough to it.
    const int height = description.height < 0 ? -description.height : description.height;
    if (height > 0)
        font.setPixelSize(height);
    font.setBold(description.bold);
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeOut);
    return font;
}

// Qt would expand a tab to its next tab stop and break at a line feed; the text is one line in
// which a control character takes the room of one space.
QString withoutControls(QString text)
{
    for (QChar &ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = u' ';
    return text;
}

} // namespace

std::unique_ptr<CupsPrintSurface> CupsPrintSurface::begin(const DeviceSettings &settings,
                                                          const QString &title)
{
    std::unique_ptr<CupsPrintSurface> surface(new CupsPrintSurface(settings, title));
    if (!surface->folder_.isValid() || !surface->painter_.begin(&surface->printer_))
        return nullptr;
    surface->painter_.setClipRect(surface->page_);
    return surface;
}

CupsPrintSurface::CupsPrintSurface(const DeviceSettings &settings, const QString &title)
    : settings_(settings), title_(title), printer_(QPrinter::HighResolution)
{
    applySettings(settings_, printer_);
    printer_.setDocName(title_);
    // A name without ".pdf" keeps Qt's CUPS engine (resolution, page sizes and printable area of
    // the printer) but makes it write the job into the file instead of handing it to CUPS.
    spoolFile_ = folder_.filePath(QStringLiteral("job.spool"));
    printer_.setOutputFileName(spoolFile_);
    // The painter's origin is the printable area's top-left corner.
    page_ = QRect(QPoint(0, 0), printer_.pageRect(QPrinter::DevicePixel).size().toSize());
}

CupsPrintSurface::~CupsPrintSurface()
{
    if (painter_.isActive())
        painter_.end();
}

int CupsPrintSurface::resolution() const
{
    return printer_.logicalDpiY();
}

void CupsPrintSurface::usePageFont(const FontDescription &font)
{
    if (fontSet_ && font == fontInUse_)
        return;
    painter_.setFont(printerFont(font));
    painter_.setPen(toQColor(font.color));
    fontInUse_ = font;
    fontSet_ = true;
}

void CupsPrintSurface::drawText(QPoint topLeft, const QString &text, const FontDescription &font,
                                bool clearBrush)
{
    usePageFont(font);
    painter_.setBackgroundMode(clearBrush ? Qt::TransparentMode : Qt::OpaqueMode);
    painter_.setBackground(Qt::white);
    // Qt places text by its baseline; the position given is the top of the character cell.
    const int ascent = painter_.fontMetrics().ascent();
    painter_.drawText(QPoint(topLeft.x(), topLeft.y() + ascent), withoutControls(text));
}

int CupsPrintSurface::textHeight(const QString &, const FontDescription &font)
{
    usePageFont(font);
    return painter_.fontMetrics().height();
}

void CupsPrintSurface::drawImage(const QRect &target, const QImage &image)
{
    painter_.drawImage(target, image);
}

void CupsPrintSurface::newPage()
{
    if (!printer_.newPage())
        throw PrinterFailure(Printer::kInvalidPrinter);
}

void CupsPrintSurface::finish()
{
    const JobOptions options = jobOptions(settings_, printer_);
    if (!painter_.end())
        throw PrinterFailure(Printer::kInvalidPrinter);
    std::vector<cups_option_t> cupsOptions;
    for (const auto &[name, value] : options)
        cupsOptions.push_back(
            {const_cast<char *>(name.constData()), const_cast<char *>(value.constData())});
    const int job =
        cupsPrintFile(settings_.printer.toUtf8().constData(), spoolFile_.toLocal8Bit().constData(),
                      title_.toUtf8().constData(), int(cupsOptions.size()), cupsOptions.data());
    if (job == 0)
        throw PrinterFailure(
            QStringLiteral("Das Drucksystem hat den Druckauftrag nicht angenommen: %1")
                .arg(QString::fromUtf8(cupsLastErrorString()))
                .toStdString());
}

void CupsPrintSurface::abandon()
{
    // Ending writes the spool file, which goes with its folder.
    if (painter_.isActive())
        painter_.end();
}
