// The program built on Qt's public API alone carries no analysis: Qt's own is the only one.
#include "support/FreshAnalysis.h"

bool analysisSameAsFresh(const QTextBlock &, QString *)
{
    return true;
}

bool layoutWorksFromKept(const qtinternals::CarriedAnalysis &, const QTextBlock &)
{
    return false;
}

bool keepsGlyphsInQtMemory(const qtinternals::CarriedAnalysis &)
{
    return false;
}
