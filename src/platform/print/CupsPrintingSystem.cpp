#include "platform/print/CupsPrintingSystem.h"

#include "platform/print/CupsPrintSurface.h"

#include <QHash>
#include <QPrinterInfo>
#include <QRegularExpression>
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

// Exists, is enabled and accepts jobs.
bool takesJobs(const QString &printer)
{
    const Dest dest = namedDest(printer);
    if (!dest)
        return false;
    constexpr auto kStopped = u"5";
    return destOption(dest.get(), "printer-is-accepting-jobs") != u"false" &&
           destOption(dest.get(), "printer-state") != kStopped;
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
    if (ipp_attribute_t *supported =
            cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), info, CUPS_MEDIA_SOURCE)) {
        for (int i = 0; i < ippGetCount(supported); ++i) {
            const char *keyword = ippGetString(supported, i, nullptr);
            if (!keyword)
                continue;
            const char *label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest.get(), info,
                                                      CUPS_MEDIA_SOURCE, keyword);
            sources.append(
                {QString::fromUtf8(keyword), sourceLabel(QString::fromUtf8(keyword), label)});
        }
    }
    cupsFreeDestInfo(info);
    return sources;
}

std::unique_ptr<PrintSurface> CupsPrintingSystem::openJob(const DeviceSettings &settings,
                                                          const QString &title)
{
    // Qt would print to the default printer for a name it does not know, and to a stopped or
    // rejecting queue without a word: ask CUPS first.
    if (!takesJobs(settings.printer))
        return nullptr;
    return CupsPrintSurface::begin(settings, title);
}
