#include "platform/app/GermanTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installGermanTranslations(QCoreApplication &app)
{
    // The file dialogs name file types by the default locale, not by the catalogue. (Sizes and
    // dates there follow the user's own locale.)
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString name = QStringLiteral("quilloraGermanQtTranslations");
    if (app.findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(name);
    // Loaded by file name, not by QLocale, so the user's locale does not matter.
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else {
        qWarning("Qt's German translations (qtbase_de.qm) are missing; its dialogs stay English");
        delete translator;
    }
}
