#include "platform/print/TextPrint.h"

#include "platform/app/LongWork.h"
#include "platform/print/Printer.h"
#include "printing/TextPageLayout.h"

#include <cstdint>

namespace {

// A rough guess at what printing a line costs, for telling up front whether the print keeps
// the window busy long enough to show its progress; the progress moves on every so many lines.
constexpr double kSecondsPerLinePrinted = 3e-5;
constexpr int kLinesPerProgressStep = 256;

void printCaption(Printer &printer, const QString &title)
{
    FontDescription &font = printer.font();
    font.charset = 0;
    font.name = "Arial";
    font.color = RgbColour{0, 0, 0};
    font.bold = true;
    font.italic = font.underline = font.strikeOut = false;
    printer.setFontSize(printing::kCaptionPoints);
    printer.drawText(int(printing::kCaptionPosition.x), int(printing::kCaptionPosition.y), title);
    font.bold = false;
    printer.setFontSize(printing::kLinePoints);
}

// Draws the pages; false when the user cancelled them.
bool drawPages(Printer &printer, LongWork &work, const QString &title, const QStringList &lines)
{
    printer.setBrushClear(true);
    printCaption(printer, title);
    const qsizetype n = lines.size();
    work.beforeBlockingStep(double(n) * kSecondsPerLinePrinted, 0);
    std::int64_t page = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i % kLinesPerProgressStep == 0) {
            work.advance(int(std::int64_t(100) * i / n));
            if (work.cancelled())
                return false;
        }
        const QString &text = lines.at(i);
        const int h = printer.textHeight(text);
        // Lines below the printable area continue on a further page laid out like the first.
        const printing::TextLinePlace place = printing::placeTextLine(i, h, printer.pageHeight());
        if (place.page != page) {
            // The window handles its events here, "Abbrechen" among them.
            printer.newPage();
            if (work.cancelled())
                return false;
            page = place.page;
            printCaption(printer, title);
        }
        printer.drawText(int(place.topLeft.x), int(place.topLeft.y), text);
    }
    return !work.cancelled();
}

} // namespace

void printText(Printer &printer, QWidget *window, const QString &title, const QStringList &lines)
{
    printer.setTitle(title);
    // Between pages the window handles its events as always: a command that comes in then is
    // refused by the printer, and editing changes the editor, not these lines.
    LongWork work(window, QStringLiteral("Text wird gedruckt …"), LongWork::Input::LetThrough);
    work.offerCancel();
    printer.beginDocument();
    bool complete = false;
    try {
        complete = drawPages(printer, work, title, lines);
    } catch (...) {
        // Unlike the window print, which ends its document whatever happens to its one image,
        // a text print that fails half way (or is cancelled) is abandoned: a job of some of the
        // pages, or of a page with some of its lines, would look complete on paper. Either way
        // later print commands find the printer idle.
        printer.abandonDocument();
        throw;
    }
    if (!complete) {
        printer.abandonDocument();
        return;
    }
    printer.endDocument();
}
