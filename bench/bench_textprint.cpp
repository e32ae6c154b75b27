// How long "Drucke Text" takes for texts of 1 000, 10 000 and 100 000 lines, from the confirmed
// print dialog to the job handed to CUPS (a private scheduler with a raw queue), and how that
// time splits over lines and pages. Equal figures per page for every size show that the cost
// grows with the pages printed and not faster.
//
// Then one paragraph of 1 MB (the first argument gives its size in KB) with word wrap on,
// against the same displayed lines separated by hard line breaks: reading the lines of a
// wrapped paragraph must not cost more than a few times reading lines of their own.
#include "platform/app/Application.h"
#include "print/support/PdfWords.h"
#include "print/support/PrintScript.h"
#include "print/support/PrivateCups.h"
#include "rUziriruz.h"

#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct TimedPrint {
    double ms = 0;
    QList<KeptJob> jobs;
};

// "Drucke Text" of the text, from the confirmed dialog (answered within a few milliseconds, so its
// time is part of the figure) to the job handed to the scheduler.
TimedPrint printText(TForm1 &form, PrivateCups &cups, const std::string &text)
{
    form.RchEdtText->setText(text);
    cups.clearJobs();
    DialogScript script;
    PrintScript answers(script);
    answers.printDialog();
    QElapsedTimer timer;
    timer.start();
    Application::dispatch([&] { form.MMDruckeTextClick(&form); });
    TimedPrint print;
    print.ms = double(timer.nsecsElapsed()) / 1e6;
    print.jobs = cups.waitForJobs(1, 120000);
    return print;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    PrivateCups cups;
    if (!cups.running() || !cups.addQueue("Bench") || !cups.setDefault("Bench")) {
        std::fprintf(stderr, "no private CUPS scheduler: %s\n", qPrintable(cups.error()));
        return 1;
    }
    std::printf("%10s %8s %12s %14s %14s\n", "lines", "pages", "total ms", "us per line",
                "us per page");
    double firstPerPage = 0;
    double lastPerPage = 0;
    for (int lines : {1000, 10000, 100000}) {
        TForm1 form;
        form.show();
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += "Zeile " + std::to_string(i) + " mit etwas Text, damit sie nicht leer ist\r\n";
        const TimedPrint print = printText(form, cups, text);
        const double ms = print.ms;
        const QList<KeptJob> &jobs = print.jobs;
        const int pages = jobs.isEmpty() ? 0 : int(readPdfWords(jobs[0].document).size());
        const double perPage = pages ? ms * 1000 / pages : 0;
        std::printf("%10d %8d %12.1f %14.2f %14.1f\n", lines, pages, ms, ms * 1000 / lines,
                    perPage);
        if (firstPerPage == 0)
            firstPerPage = perPage;
        lastPerPage = perPage;
    }
    std::printf("time per page, 100 000 lines against 1 000 lines: %.2f\n",
                firstPerPage > 0 ? lastPerPage / firstPerPage : 0.0);

    const int kilobytes = argc > 1 ? std::atoi(argv[1]) : 1024;
    std::string paragraph;
    for (int word = 1; paragraph.size() < std::size_t(kilobytes) * 1024; ++word)
        paragraph += "Wort" + std::to_string(word % 1000) + ' ';
    TForm1 form;
    form.show();
    form.RchEdtText->setText(paragraph);
    // The same lines, each a paragraph of its own.
    std::string hardBreaks;
    const int lineCount = form.RchEdtText->lineCount();
    for (const QString &line : form.RchEdtText->displayedLines())
        hardBreaks += line.toStdString() + "\r\n";
    const double wrapped = printText(form, cups, paragraph).ms;
    const double broken = printText(form, cups, hardBreaks).ms;
    std::printf("%d KB in one paragraph, %d displayed lines: wrapped %.1f ms, hard breaks %.1f "
                "ms, ratio %.2f\n",
                kilobytes, lineCount, wrapped, broken, broken > 0 ? wrapped / broken : 0.0);
    return 0;
}
