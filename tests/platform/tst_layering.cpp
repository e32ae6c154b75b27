// The folders of src/ depend one way. document/ and printing/ are standard C++ (printing/ may use
// document/); each folder of platform/ includes only document/, printing/ and the platform
// folders before it in kPlatformOrder; the window (rUziriruz.*, the entry) sits on top. Read
// from the #include lines of the sources, so that an arrow pointing up or against the order
// fails here, naming the file, before it grows into a cycle. Qt's private headers are
// included in platform/qtinternals/ alone, the one target that links them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Shared pieces at the bottom, then files, editor and dialogs, then the commands and print that
// use them. A folder may include only those before it.
const QStringList kPlatformOrder = {"qtinternals", "app",      "files", "editor",
                                    "dialogs",     "commands", "print"};

const QString kWindow = QStringLiteral("the window");

// The layer a source file (path below src/) or a quoted include belongs to: its folder, or the
// window for the files at the top.
QString layerOf(const QString &path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() == 1)
        return kWindow;
    if (parts[0] == u"platform" && parts.size() >= 3)
        return QStringLiteral("platform/") + parts[1];
    return parts[0];
}

// 0 document, 1 printing, then the platform folders in order, then the window; -1 for a
// platform folder the order does not name yet.
int rankOf(const QString &layer)
{
    if (layer == u"document")
        return 0;
    if (layer == u"printing")
        return 1;
    if (layer == kWindow)
        return 2 + int(kPlatformOrder.size());
    if (layer.startsWith(u"platform/")) {
        const qsizetype index = kPlatformOrder.indexOf(layer.mid(9));
        return index < 0 ? -1 : 2 + int(index);
    }
    return -1;
}

// Why `file` (below src/) may not include `include` (with its quotes or angle brackets), or
// an empty text when it may.
QString refusal(const QString &file, const QString &include)
{
    const QString from = layerOf(file);
    const int fromRank = rankOf(from);
    if (fromRank < 0)
        return QStringLiteral("%1 is in no known layer; add its folder to the order").arg(file);
    const QString name = include.mid(1, include.size() - 2);
    if (include.startsWith(u'<')) {
        // Qt, CUPS and other libraries have their own prefix or folder; the standard library and
        // the compiler's own headers have neither.
        const bool library = name.startsWith(u'Q') || name.startsWith(u'q') || name.contains(u'/');
        if (fromRank <= 1 && library)
            return QStringLiteral("%1 is standard C++ but includes %2").arg(file, include);
        if (name.contains(QStringLiteral("private/")) && from != u"platform/qtinternals")
            return QStringLiteral("%1 includes Qt's private %2 outside platform/qtinternals")
                .arg(file, include);
        return {};
    }
    const QString to = layerOf(name);
    const int toRank = rankOf(to);
    if (toRank < 0)
        return QStringLiteral("%1 includes %2 from a folder in no known layer").arg(file, include);
    if (to != from && toRank > fromRank)
        return QStringLiteral("%1 (%2) includes %3 (%4), which sits above or beside it")
            .arg(file, from, include, to);
    return {};
}

} // namespace

class LayeringTest : public QObject {
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("include");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("document, standard header") << "document/Cp1252.cpp"
                                                   << "<string>" << true;
        QTest::newRow("document, compiler header") << "document/Cp1252.cpp"
                                                   << "<emmintrin.h>" << true;
        QTest::newRow("document, Qt") << "document/Cp1252.cpp"
                                      << "<QString>" << false;
        QTest::newRow("printing, Qt in a folder") << "printing/TextPageLayout.h"
                                                  << "<QtCore/qglobal.h>" << false;
        QTest::newRow("printing, CUPS") << "printing/TextPageLayout.h"
                                        << "<cups/cups.h>" << false;
        QTest::newRow("printing, document") << "printing/WindowPrintFit.cpp"
                                            << "\"document/Rounding.h\"" << true;
        QTest::newRow("document, printing") << "document/Rounding.h"
                                            << "\"printing/WindowPrintFit.h\"" << false;
        QTest::newRow("document, platform") << "document/FileStatus.cpp"
                                            << "\"platform/app/Failures.h\"" << false;
        QTest::newRow("qtinternals, Qt's private") << "platform/qtinternals/QtTextPieces.cpp"
                                                   << "<QtGui/private/qtextengine_p.h>" << true;
        QTest::newRow("editor, Qt's private") << "platform/editor/HugeParagraphLayout.cpp"
                                              << "<QtGui/private/qtextengine_p.h>" << false;
        QTest::newRow("app, Qt's private core") << "platform/app/Application.cpp"
                                                << "<private/qobject_p.h>" << false;
        QTest::newRow("the window, Qt's private") << "rUziriruz.cpp"
                                                  << "<QtWidgets/private/qwidget_p.h>" << false;
        QTest::newRow("app, qtinternals") << "platform/app/LongWork.cpp"
                                          << "\"platform/qtinternals/QtInternals.h\"" << true;
        QTest::newRow("qtinternals, app") << "platform/qtinternals/QtInternals.cpp"
                                          << "\"platform/app/QtFonts.h\"" << false;
        QTest::newRow("app, Qt") << "platform/app/Application.cpp"
                                 << "<QApplication>" << true;
        QTest::newRow("app, its own") << "platform/app/Application.cpp"
                                      << "\"platform/app/QtFonts.h\"" << true;
        QTest::newRow("app, document") << "platform/app/Application.cpp"
                                       << "\"document/Cp1252.h\"" << true;
        QTest::newRow("app, dialogs") << "platform/app/Application.cpp"
                                      << "\"platform/dialogs/MessageDialog.h\"" << false;
        QTest::newRow("files, editor") << "platform/files/TextFileIO.cpp"
                                       << "\"platform/editor/RichEditControl.h\"" << false;
        QTest::newRow("editor, app") << "platform/editor/RichEditControl.h"
                                     << "\"platform/app/QtFonts.h\"" << true;
        QTest::newRow("editor, dialogs") << "platform/editor/RichEditControl.cpp"
                                         << "\"platform/dialogs/FontDialog.h\"" << false;
        QTest::newRow("dialogs, files") << "platform/dialogs/FileDialogs.cpp"
                                        << "\"platform/files/LocalFileNames.h\"" << true;
        QTest::newRow("dialogs, print") << "platform/dialogs/FontDialog.cpp"
                                        << "\"platform/print/Printer.h\"" << false;
        QTest::newRow("commands, editor") << "platform/commands/FileCommands.cpp"
                                          << "\"platform/editor/RichEditControl.h\"" << true;
        QTest::newRow("print, dialogs") << "platform/print/PrintDialog.cpp"
                                        << "\"platform/dialogs/DialogPlacement.h\"" << true;
        QTest::newRow("print, commands") << "platform/print/TextPrint.cpp"
                                         << "\"platform/commands/FileCommands.h\"" << true;
        QTest::newRow("commands, print") << "platform/commands/FileCommands.cpp"
                                         << "\"platform/print/TextPrint.h\"" << false;
        QTest::newRow("print, the window") << "platform/print/TextPrint.cpp"
                                           << "\"rUziriruz.h\"" << false;
        QTest::newRow("platform, unknown folder") << "platform/app/Application.cpp"
                                                  << "\"platform/misc/Helper.h\"" << false;
        QTest::newRow("unknown platform folder") << "platform/misc/Helper.cpp"
                                                 << "<QString>" << false;
        QTest::newRow("unknown folder") << "support/Helper.cpp"
                                        << "<QString>" << false;
        QTest::newRow("the window, print") << "rUziriruz.cpp"
                                           << "\"platform/print/TextPrint.h\"" << true;
        QTest::newRow("the window, its design") << "rUziriruz.h"
                                                << "\"ui_rUziriruz.h\"" << true;
    }

    void rule()
    {
        QFETCH(QString, file);
        QFETCH(QString, include);
        QFETCH(bool, allowed);
        const QString why = refusal(file, include);
        QVERIFY2(why.isEmpty() == allowed, qPrintable(allowed ? why : QStringLiteral("allowed")));
    }

    void sourcesIncludeDownwardOnly()
    {
        const QDir src(QStringLiteral(QUILLORA_SOURCE_DIR));
        const QRegularExpression directive(
            QStringLiteral("^\\s*#\\s*include\\s*([<\"][^>\"]+[>\"])"));
        QStringList refusals;
        QSet<QString> layersSeen;
        int includes = 0;
        QDirIterator it(src.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = src.relativeFilePath(it.next());
            QFile source(it.filePath());
            QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(file));
            layersSeen.insert(layerOf(file));
            int lineNumber = 0;
            while (!source.atEnd()) {
                const QString line = QString::fromUtf8(source.readLine());
                ++lineNumber;
                const QRegularExpressionMatch match = directive.match(line);
                if (!match.hasMatch())
                    continue;
                ++includes;
                const QString why = refusal(file, match.captured(1));
                if (!why.isEmpty())
                    refusals << QStringLiteral("%1:%2: %3").arg(file).arg(lineNumber).arg(why);
            }
        }
        // Every layer is there: a moved tree cannot pass for a clean one.
        for (const QString &layer : QStringList{"document", "printing", kWindow})
            QVERIFY2(layersSeen.contains(layer), qPrintable(layer));
        for (const QString &folder : kPlatformOrder)
            QVERIFY2(layersSeen.contains(QStringLiteral("platform/") + folder), qPrintable(folder));
        QVERIFY(includes > 100);
        QVERIFY2(refusals.isEmpty(), qPrintable(u'\n' + refusals.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(LayeringTest)
#include "tst_layering.moc"
