#include "platform/print/CupsPpd.h"

#include <QByteArray>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>
#include <vector>

// The PPD interface of libcups is marked deprecated but remains the only way to a driver's own
// options and their labels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

bool handledElsewhere(const char *keyword)
{
    const QByteArray name(keyword);
    return name == "PageSize" || name == "PageRegion" || name == "InputSlot";
}

} // namespace

QList<PrinterOption> ppdOptions(const QString &printer, const QStringList &chosen)
{
    QList<PrinterOption> options;
    if (printer.isEmpty())
        return options;
    char path[1024] = "";
    time_t modified = 0;
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), &modified, path,
                    sizeof path) != HTTP_STATUS_OK)
        return options;
    ppd_file_t *ppd = ppdOpenFile(path);
    ::unlink(path);
    if (!ppd)
        return options;
    ppdMarkDefaults(ppd);
    std::vector<QByteArray> texts;
    std::vector<cups_option_t> marked;
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2) {
        texts.push_back(chosen.at(i).toUtf8());
        texts.push_back(chosen.at(i + 1).toUtf8());
    }
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        marked.push_back({texts[i].data(), texts[i + 1].data()});
    cupsMarkOptions(ppd, int(marked.size()), marked.data());
    for (ppd_option_t *option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
        if (handledElsewhere(option->keyword) || option->num_choices < 2)
            continue;
        PrinterOption offered;
        offered.keyword = QString::fromUtf8(option->keyword);
        offered.label = QString::fromUtf8(option->text[0] ? option->text : option->keyword);
        for (int c = 0; c < option->num_choices; ++c) {
            const ppd_choice_t &choice = option->choices[c];
            offered.choices.append(
                {QString::fromUtf8(choice.choice),
                 QString::fromUtf8(choice.text[0] ? choice.text : choice.choice)});
            if (choice.marked)
                offered.defaultChoice = QString::fromUtf8(choice.choice);
        }
        if (offered.defaultChoice.isEmpty())
            offered.defaultChoice = QString::fromUtf8(option->defchoice);
        options.append(offered);
    }
    ppdClose(ppd);
    return options;
}

#pragma GCC diagnostic pop
