/*
 * Runs pdftotext and turns its XML output into pages, each holding its words with their boxes.
 */
#include "print/support/PdfWords.h"

#include <QProcess>
#include <QXmlStreamReader>

QList<PdfPage> readPdfWords(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {"-bbox", path, "-"});
    // A tool that is missing, fails or takes over 60 seconds gives the same empty list as an
    // unreadable file.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QList<PdfPage> pages;
    QXmlStreamReader xml(process.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto number = [&](const char *name) {
            return xml.attributes().value(QLatin1String(name)).toDouble();
        };
        if (xml.name() == u"page") {
            pages.append({QSizeF(number("width"), number("height")), {}});
        } else if (xml.name() == u"word" && !pages.isEmpty()) {
            // The box has to be built before readElementText(), which moves the reader to the
            // closing tag, where the coordinates are gone.
            const QRectF box(QPointF(number("xMin"), number("yMin")),
                             QPointF(number("xMax"), number("yMax")));
            pages.last().words.append({xml.readElementText(), box});
        }
    }
    return pages;
}
