#include "platform/print/CupsPrintingSystem.h"

#include "platform/app/Failures.h"
#include "platform/print/CupsPpd.h"
#include "platform/print/CupsPrintSurface.h"

#include <QHash>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>
#include <cups/cups.h>
#include <memory>

namespace {

struct DestDeleter {
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestDeleter>;

Dest namedDest(const QString &printer)
{
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr));
}

QString destOption(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
}

// Exists and accepts jobs. A paused queue takes them too and prints them once it is resumed.
enum class QueueState { Missing, Rejecting, Taking };
QueueState queueState(const QString &printer)
{
    if (printer.isEmpty())
        return QueueState::Missing;
    const Dest dest = namedDest(printer);
    if (!dest)
        return QueueState::Missing;
    return destOption(dest.get(), "printer-is-accepting-jobs") == u"false" ? QueueState::Rejecting
                                                                           : QueueState::Taking;
}

// The vertical dots per inch of a resolution as CUPS writes it ("600dpi", "600x300dpi" across
// and down, "118dpcm"); 0 when it is none.
int verticalDpi(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)(?:x(\\d+))?(dpi|dpcm)$"));
    const QRegularExpressionMatch match = form.match(value.trimmed());
    if (!match.hasMatch())
        return 0;
    const int dots = (match.captured(2).isEmpty() ? match.captured(1) : match.captured(2)).toInt();
    return match.captured(3) == u"dpcm" ? int(std::lround(dots * 2.54)) : dots;
}

int chosenDpi(const QStringList &options)
{
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (options.at(i) == u"Resolution" || options.at(i) == u"printer-resolution")
            if (const int dpi = verticalDpi(options.at(i + 1)))
                return dpi;
    return 0;
}

// The resolution a job on the printer is drawn at: the one chosen in its options, else the
// default the queue's options, its PPD or its IPP attributes name, else 300 dots per inch.
int resolutionOf(const DeviceSettings &settings)
{
    constexpr int kWithoutResolution = 300;
    if (const int dpi = chosenDpi(settings.options))
        return dpi;
    const Dest dest = namedDest(settings.printer);
    if (!dest)
        return kWithoutResolution;
    for (const char *name : {"Resolution", "printer-resolution"})
        if (const int dpi = verticalDpi(destOption(dest.get(), name)))
            return dpi;
    for (const PrinterOption &option : ppdOptions(settings.printer))
        if (option.keyword == u"Resolution")
            if (const int dpi = verticalDpi(option.defaultChoice))
                return dpi;
    int dpi = 0;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get())) {
        if (ipp_attribute_t *resolution =
                cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info, "printer-resolution")) {
            int down = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            ippGetResolution(resolution, 0, &down, &units);
            dpi = units == IPP_RES_PER_CM ? int(std::lround(down * 2.54)) : down;
        }
        cupsFreeDestInfo(info);
    }
    return dpi > 0 ? dpi : kWithoutResolution;
}

// German names of the paper sources IPP names; the printer's own label for others.
QString sourceLabel(const QString &keyword, const char *printerLabel)
{
    static const QRegularExpression tray(QStringLiteral("^tray-(\\d+)$"));
    if (const QRegularExpressionMatch match = tray.match(keyword); match.hasMatch())
        return QStringLiteral("Fach %1").arg(match.captured(1));
    static const QHash<QString, QString> names{
        {QStringLiteral("auto"), QStringLiteral("Automatisch")},
        {QStringLiteral("main"), QStringLiteral("Hauptfach")},
        {QStringLiteral("manual"), QStringLiteral("Manuelle Zufuhr")},
        {QStringLiteral("envelope"), QStringLiteral("Umschlagzufuhr")},
        {QStringLiteral("by-pass-tray"), QStringLiteral("Mehrzweckfach")},
        {QStringLiteral("large-capacity"), QStringLiteral("Großraumfach")},
        {QStringLiteral("bottom"), QStringLiteral("Unteres Fach")},
        {QStringLiteral("middle"), QStringLiteral("Mittleres Fach")},
        {QStringLiteral("top"), QStringLiteral("Oberes Fach")},
    };
    if (const auto name = names.find(keyword); name != names.end())
        return *name;
    return printerLabel ? QString::fromUtf8(printerLabel) : keyword;
}

} // namespace

QString CupsPrintingSystem::unreachable()
{
    constexpr int kConnectTimeoutMs = 5000;
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectTimeoutMs, nullptr);
    if (!http)
        return QString::fromUtf8(cupsLastErrorString());
    httpClose(http);
    return QString();
}

DefaultPrinterAnswer CupsPrintingSystem::defaultPrinter()
{
    DefaultPrinterAnswer answer;
    const Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (dest) {
        answer.name = QString::fromUtf8(dest->name);
        return answer;
    }
    // "Not found" is also the answer when the scheduler cannot be reached at all, which is a
    // failed question rather than a missing default.
    ipp_status_t status = cupsLastError();
    QString text = QString::fromUtf8(cupsLastErrorString());
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        constexpr int kConnectTimeoutMs = 5000;
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, kConnectTimeoutMs, nullptr);
        if (http) {
            httpClose(http);
            return answer;
        }
        status = cupsLastError();
        text = QString::fromUtf8(cupsLastErrorString());
    }
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        answer.failed = true;
        answer.errorCode = int(status);
        answer.errorText = text;
    }
    return answer;
}

QStringList CupsPrintingSystem::installedPrinters()
{
    // The names alone: reading every printer's description would fetch all their drivers.
    return QPrinterInfo::availablePrinterNames();
}

bool CupsPrintingSystem::defaultSettings(const QString &printer, DeviceSettings &settings)
{
    if (!namedDest(printer))
        return false;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (info.isNull())
        return false;
    settings = DeviceSettings{};
    settings.printer = printer;
    settings.pageSize = info.defaultPageSize();
    settings.duplex = info.defaultDuplexMode() != QPrinter::DuplexNone;
    settings.grayscale = info.defaultColorMode() == QPrinter::GrayScale;
    return true;
}

QList<QPageSize> CupsPrintingSystem::pageSizes(const QString &printer)
{
    QList<QPageSize> sizes = QPrinterInfo::printerInfo(printer).supportedPageSizes();
    if (sizes.isEmpty()) {
        // A queue without a driver takes any size; offer the common ones.
        for (QPageSize::PageSizeId id :
             {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::B5, QPageSize::Letter,
              QPageSize::Legal, QPageSize::Executive, QPageSize::Envelope10, QPageSize::EnvelopeDL})
            sizes << QPageSize(id);
    }
    return sizes;
}

QList<PaperSource> CupsPrintingSystem::paperSources(const QString &printer)
{
    QList<PaperSource> sources;
    const Dest dest = namedDest(printer);
    if (!dest)
        return sources;
    cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get());
    if (!info)
        return sources;
    // A driver's own labels come first: CUPS offers its bare keyword for a source it has no
    // name of its own for ("tray" for the PPD's "Tray/Fach").
    const QHash<QString, QString> driverLabels = ppdSourceLabels(printer);
    if (ipp_attribute_t *supported =
            cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), info, CUPS_MEDIA_SOURCE)) {
        for (int i = 0; i < ippGetCount(supported); ++i) {
            const char *keyword = ippGetString(supported, i, nullptr);
            if (!keyword)
                continue;
            const char *label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest.get(), info,
                                                      CUPS_MEDIA_SOURCE, keyword);
            QString comparable = QString::fromUtf8(keyword).toLower();
            comparable.removeIf([](QChar ch) { return !ch.isLetterOrNumber(); });
            const QString name = driverLabels.value(comparable);
            sources.append(
                {QString::fromUtf8(keyword),
                 name.isEmpty() ? sourceLabel(QString::fromUtf8(keyword), label) : name});
        }
    }
    cupsFreeDestInfo(info);
    return sources;
}

QList<PrinterOption> CupsPrintingSystem::printerOptions(const QString &printer,
                                                        const QStringList &chosen)
{
    return ppdOptions(printer, chosen);
}

std::unique_ptr<PrintSurface> CupsPrintingSystem::openJob(const DeviceSettings &settings,
                                                          const QString &title)
{
    // Qt would print to the default printer for a name it does not know, and to a stopped or
    // rejecting queue without a word: ask CUPS first.
    switch (queueState(settings.printer)) {
    case QueueState::Missing:
        return nullptr;
    case QueueState::Rejecting:
        // What the scheduler says when the queue begins to reject during the job.
        throw PrinterFailure(QStringLiteral("Das Drucksystem hat den Druckauftrag nicht "
                                            "angenommen: Ziel „%1“ akzeptiert keine Druckaufträge")
                                 .arg(settings.printer)
                                 .toStdString());
    case QueueState::Taking:
        break;
    }
    return CupsPrintSurface::begin(settings, title, resolutionOf(settings));
}
