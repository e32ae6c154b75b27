#include "platform/print/CupsPrintSurface.h"

#include "platform/app/Failures.h"
#include "platform/app/QtFonts.h"
#include "platform/files/TextFileIO.h"
#include "platform/print/Printer.h"
#include "platform/print/QtPrinterSettings.h"

#include <QFile>
#include <QFontMetrics>
#include <cerrno>
#include <cups/cups.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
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

std::string spoolFailure(const QString &systemText)
{
    return QString::fromUtf8(Printer::kSpoolNotWritten).arg(systemText).toStdString();
}

[[noreturn]] void refused(const QString &reason)
{
    throw PrinterFailure(QStringLiteral("Das Drucksystem hat den Druckauftrag nicht angenommen: %1")
                             .arg(reason)
                             .toStdString());
}

struct HttpCloser {
    void operator()(http_t *http) const { httpClose(http); }
};

// Hands the spool file to CUPS as one job on a connection of our own: a refusal at the HTTP
// level (a request too large, say) leaves the IPP status at success, and only the connection
// tells the HTTP status then.
void handOver(const QString &printer, const QString &title, const QString &file,
              std::vector<cups_option_t> &options)
{
    constexpr int kConnectTimeoutMs = 30000;
    const std::unique_ptr<http_t, HttpCloser> http(httpConnect2(cupsServer(), ippPort(), nullptr,
                                                                AF_UNSPEC, cupsEncryption(), 1,
                                                                kConnectTimeoutMs, nullptr));
    if (!http)
        refused(QString::fromUtf8(cupsLastErrorString()));
    const QByteArray name = printer.toUtf8();
    const int job = cupsCreateJob(http.get(), name.constData(), title.toUtf8().constData(),
                                  int(options.size()), options.data());
    if (job == 0)
        refused(QString::fromUtf8(cupsLastErrorString()));
    QFile spool(file);
    http_status_t status = HTTP_STATUS_ERROR;
    if (spool.open(QIODevice::ReadOnly))
        status = cupsStartDocument(http.get(), name.constData(), job, nullptr, CUPS_FORMAT_AUTO, 1);
    QString reason;
    if (status == HTTP_STATUS_CONTINUE) {
        constexpr qint64 kChunk = qint64(64) * 1024;
        while (status == HTTP_STATUS_CONTINUE && !spool.atEnd()) {
            const QByteArray chunk = spool.read(kChunk);
            if (chunk.isEmpty() && spool.error() != QFile::NoError) {
                reason = spool.errorString();
                break;
            }
            status = cupsWriteRequestData(http.get(), chunk.constData(), size_t(chunk.size()));
        }
    }
    if (status == HTTP_STATUS_CONTINUE && reason.isEmpty()) {
        if (cupsFinishDocument(http.get(), name.constData()) == IPP_STATUS_OK)
            return;
        // A refusal the scheduler gave in HTTP alone leaves the IPP status at success.
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            reason = QString::fromUtf8(cupsLastErrorString());
        else
            status = httpGetStatus(http.get());
    }
    // A write the scheduler cut short (a broken pipe) may come with its answer, which says why.
    if (status == HTTP_STATUS_ERROR && reason.isEmpty()) {
        constexpr int kAnswerWaitMs = 2000;
        if (httpWait(http.get(), kAnswerWaitMs)) {
            http_status_t answered = HTTP_STATUS_CONTINUE;
            while (answered == HTTP_STATUS_CONTINUE)
                answered = httpUpdate(http.get());
            if (answered >= HTTP_STATUS_BAD_REQUEST)
                status = answered;
        }
    }
    if (reason.isEmpty())
        reason = status == HTTP_STATUS_ERROR ? systemErrorText(httpError(http.get()))
                                             : QString::fromUtf8(httpStatus(status));
    cupsCancelJob2(http.get(), name.constData(), job, 0);
    refused(reason);
}

} // namespace

std::unique_ptr<CupsPrintSurface> CupsPrintSurface::begin(const DeviceSettings &settings,
                                                          const QString &title, int resolution)
{
    std::unique_ptr<CupsPrintSurface> surface(new CupsPrintSurface(settings, title, resolution));
    if (!surface->folder_.isValid())
        throw PrinterFailure(spoolFailure(surface->folder_.errorString()));
    // Qt says nothing of why it cannot write its file: try it first, for the system's word.
    const int probe = ::open(QFile::encodeName(surface->spoolFile_).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (probe < 0)
        throw PrinterFailure(spoolFailure(systemErrorText(errno)));
    ::close(probe);
    if (!surface->painter_.begin(&surface->printer_))
        return nullptr;
    surface->painter_.setClipRect(surface->page_);
    return surface;
}

CupsPrintSurface::CupsPrintSurface(const DeviceSettings &settings, const QString &title,
                                   int resolution)
    : settings_(settings), title_(title)
{
    applySettings(settings_, printer_);
    printer_.setDocName(title_);
    // A name without ".pdf" keeps Qt's CUPS engine (page sizes and printable area of the
    // printer) but makes it write the job into the file instead of handing it to CUPS.
    spoolFile_ = folder_.filePath(QStringLiteral("job.spool"));
    printer_.setOutputFileName(spoolFile_);
    // Device units are the printer's own pixels.
    printer_.setResolution(resolution);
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
    // Qt's PDF writer refuses a new page once a write to its file has failed.
    if (!printer_.newPage())
        throw PrinterFailure(spoolFailure(spoolWriteError()));
}

void CupsPrintSurface::finish()
{
    const JobOptions options = jobOptions(settings_, printer_);
    // Qt's PDF writer ends its file whether or not the writes reached the disk.
    if (!painter_.end())
        throw PrinterFailure(spoolFailure(spoolWriteError()));
    checkSpoolFile();
    std::vector<cups_option_t> cupsOptions;
    for (const auto &[name, value] : options)
        cupsOptions.push_back(
            {const_cast<char *>(name.constData()), const_cast<char *>(value.constData())});
    handOver(settings_.printer, title_, spoolFile_, cupsOptions);
}

QString CupsPrintSurface::spoolWriteError() const
{
    // The system's reason is what a further write meets: a full disk, a size limit...
    const int fd =
        ::open(QFile::encodeName(spoolFile_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        error = ::write(fd, "\n", 1) < 0 ? errno : EIO;
        ::close(fd);
    }
    return systemErrorText(error);
}

void CupsPrintSurface::checkSpoolFile() const
{
    // Qt does not check its writes; a PDF that did not reach the disk whole lacks its end mark.
    const QByteArray fileName = QFile::encodeName(spoolFile_);
    const int fd = ::open(fileName.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw PrinterFailure(spoolFailure(systemErrorText(errno)));
    char tail[16] = {};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t start = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
    const ssize_t got = ::pread(fd, tail, sizeof tail, start);
    const bool complete =
        got > 0 && QByteArray(tail, int(got)).trimmed().endsWith(QByteArrayLiteral("%%EOF"));
    ::close(fd);
    if (!complete)
        throw PrinterFailure(spoolFailure(spoolWriteError()));
}

void CupsPrintSurface::abandon()
{
    // Ending writes the spool file, which goes with its folder.
    if (painter_.isActive())
        painter_.end();
}
