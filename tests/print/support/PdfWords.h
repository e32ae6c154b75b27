#pragma once
// The words of a PDF document with their boxes, as `pdftotext -bbox` finds them, in points.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct PdfWord {
    QString text;
    QRectF box;
};

struct PdfPage {
    QSizeF size;
    QList<PdfWord> words;
};

// Empty when the file cannot be read.
QList<PdfPage> readPdfWords(const QString &path);
