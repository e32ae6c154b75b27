#include "platform/print/CupsPpd.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <functional>
#include <memory>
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

// The group of the options that say what hardware is installed, which is the administrator's
// business, not a choice for a job.
bool installable(const ppd_group_t &group)
{
    return QByteArray(group.name) == "InstallableOptions";
}

// The German texts the PPD carries ("*de.Translation Duplex/Doppelseitiger Druck:" for an
// option, "*de.Duplex None/Aus:" for its choices), under main keyword and choice. Read from the
// file: libcups keeps only the texts of the language its process runs in.
class PpdGerman {
public:
    explicit PpdGerman(const char *path)
    {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly))
            return;
        static const QRegularExpression line(
            QStringLiteral("^\\*de(_DE)?\\.(\\w+) ([^/\\s]+)/(.*):\\s*\""),
            QRegularExpression::MultilineOption);
        const QString text = QString::fromUtf8(file.readAll());
        // The country's texts before the language's.
        for (const bool country : {false, true})
            for (const QRegularExpressionMatch &match : line.globalMatch(text))
                if (match.hasCaptured(1) == country && !match.captured(4).isEmpty())
                    texts_.insert(key(match.captured(2).toUtf8(), match.captured(3).toUtf8()),
                                  match.captured(4));
    }

    QString text(const QByteArray &mainKeyword, const char *keyword) const
    {
        return texts_.value(key(mainKeyword, keyword));
    }

private:
    static QByteArray key(const QByteArray &mainKeyword, const QByteArray &keyword)
    {
        return mainKeyword + ' ' + keyword;
    }

    QHash<QByteArray, QString> texts_;
};

// Our names of the options many drivers share, for a PPD without German text.
QString ourGerman(const QByteArray &keyword)
{
    static const QHash<QByteArray, QString> names{
        {"Resolution", QStringLiteral("Auflösung")},
        {"Duplex", QStringLiteral("Beidseitig")},
        {"ColorModel", QStringLiteral("Farbmodus")},
        {"MediaType", QStringLiteral("Medientyp")},
        {"OutputBin", QStringLiteral("Ausgabefach")},
        {"OutputMode", QStringLiteral("Druckqualität")},
        {"PrintQuality", QStringLiteral("Druckqualität")},
        {"cupsPrintQuality", QStringLiteral("Druckqualität")},
        {"Collate", QStringLiteral("Sortieren")},
        {"StapleLocation", QStringLiteral("Heften")},
        {"Darkness", QStringLiteral("Dunkelheit")},
        {"cupsDarkness", QStringLiteral("Dunkelheit")},
    };
    return names.value(keyword);
}

QString ourGermanChoice(const QByteArray &option, const QByteArray &choice)
{
    static const QHash<QByteArray, QString> names{
        {"Duplex/None", QStringLiteral("Aus")},
        {"Duplex/DuplexNoTumble", QStringLiteral("Lange Kante")},
        {"Duplex/DuplexTumble", QStringLiteral("Kurze Kante")},
        {"ColorModel/Gray", QStringLiteral("Graustufen")},
        {"ColorModel/RGB", QStringLiteral("Farbe")},
    };
    return names.value(option + '/' + choice);
}

// The German text where the PPD or we have one, else the PPD's own text, else the keyword.
QString labelOf(const QString &ppdText, const QString &ours, const char *text, const char *keyword)
{
    if (!ppdText.isEmpty())
        return ppdText;
    if (!ours.isEmpty())
        return ours;
    return QString::fromUtf8(text[0] ? text : keyword);
}

// The printer's PPD, opened, with its German texts; null for a printer without one.
struct OpenedPpd {
    ppd_file_t *ppd = nullptr;
    std::unique_ptr<PpdGerman> german;
};

OpenedPpd openPpd(const QString &printer)
{
    OpenedPpd opened;
    if (printer.isEmpty())
        return opened;
    char path[1024] = "";
    time_t modified = 0;
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), &modified, path,
                    sizeof path) != HTTP_STATUS_OK)
        return opened;
    opened.ppd = ppdOpenFile(path);
    opened.german = std::make_unique<PpdGerman>(path);
    ::unlink(path);
    return opened;
}

QString comparable(QString keyword)
{
    keyword = keyword.toLower();
    keyword.removeIf([](QChar ch) { return !ch.isLetterOrNumber(); });
    return keyword;
}

} // namespace

QHash<QString, QString> ppdSourceLabels(const QString &printer)
{
    QHash<QString, QString> labels;
    const OpenedPpd opened = openPpd(printer);
    if (!opened.ppd)
        return labels;
    if (const ppd_option_t *slot = ppdFindOption(opened.ppd, "InputSlot"))
        for (int c = 0; c < slot->num_choices; ++c) {
            const ppd_choice_t &choice = slot->choices[c];
            labels.insert(comparable(QString::fromUtf8(choice.choice)),
                          labelOf(opened.german->text("InputSlot", choice.choice), QString(),
                                  choice.text, choice.choice));
        }
    ppdClose(opened.ppd);
    return labels;
}

QList<PrinterOption> ppdOptions(const QString &printer, const QStringList &chosen)
{
    QList<PrinterOption> options;
    const OpenedPpd opened = openPpd(printer);
    ppd_file_t *ppd = opened.ppd;
    if (!ppd)
        return options;
    const PpdGerman &german = *opened.german;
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
    // In the PPD's order, sub-groups after their group's own options.
    const std::function<void(const ppd_group_t &)> collect = [&](const ppd_group_t &group) {
        if (installable(group))
            return;
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t &option = group.options[o];
            if (handledElsewhere(option.keyword) || option.num_choices < 2)
                continue;
            const QByteArray keyword(option.keyword);
            PrinterOption offered;
            offered.keyword = QString::fromUtf8(keyword);
            offered.label = labelOf(german.text("Translation", option.keyword), ourGerman(keyword),
                                    option.text, option.keyword);
            for (int c = 0; c < option.num_choices; ++c) {
                const ppd_choice_t &choice = option.choices[c];
                offered.choices.append(
                    {QString::fromUtf8(choice.choice),
                     labelOf(german.text(keyword, choice.choice),
                             ourGermanChoice(keyword, choice.choice), choice.text, choice.choice)});
                if (choice.marked)
                    offered.defaultChoice = QString::fromUtf8(choice.choice);
            }
            if (offered.defaultChoice.isEmpty())
                offered.defaultChoice = QString::fromUtf8(option.defchoice);
            options.append(offered);
        }
        for (int g = 0; g < group.num_subgroups; ++g)
            collect(group.subgroups[g]);
    };
    for (int g = 0; g < ppd->num_groups; ++g)
        collect(ppd->groups[g]);
    ppdClose(ppd);
    return options;
}

#pragma GCC diagnostic pop
