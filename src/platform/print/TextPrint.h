#pragma once
// "Drucke Text": the title as the caption line and the lines below it, on as many pages as they
// need, each laid out like the first. The lines are the text as it stood when the print was
// confirmed, so that editing while the job prints cannot reach it.
#include <QString>
#include <QStringList>

class Printer;
class QWidget;

// Prints on the printer's current printer and settings. A long job shows its progress over
// window, whose events are handled between pages; "Abbrechen" in the progress dialog abandons
// the job. A failure after the document was begun abandons the job too, and is thrown on.
void printText(Printer &printer, QWidget *window, const QString &title, const QStringList &lines);
