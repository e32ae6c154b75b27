// What "cmake --install" puts where the desktop expects it: the program, its desktop entry,
// which desktop-file-validate accepts, and the icon the entry names.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

class InstallationTest : public QObject {
    Q_OBJECT
    QTemporaryDir prefix;

    QString installed(const QString &path) const { return prefix.filePath(path); }

    // Runs a tool to its end; its exit code, with what it printed.
    static int run(const QString &program, const QStringList &arguments, QString &output)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            output = QStringLiteral("did not finish");
            return -1;
        }
        output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString desktopEntry() const { return installed("share/applications/quillora.desktop"); }

private slots:
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        QString output;
        QCOMPARE(run(QStringLiteral(QUILLORA_CMAKE),
                     {QStringLiteral("--install"), QStringLiteral(QUILLORA_BUILD_DIR),
                      QStringLiteral("--prefix"), prefix.path()},
                     output),
                 0);
    }

    void filesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        // clang-format off
        QTest::newRow("program") << "bin/quillora" << true;
        QTest::newRow("desktop entry") << "share/applications/quillora.desktop" << false;
        QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/quillora.svg" << false;
        // clang-format on
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
        QCOMPARE(info.isExecutable(), executable);
    }

    void desktopEntryIsValid()
    {
        QString output;
        const int status = run(QStringLiteral("desktop-file-validate"), {desktopEntry()}, output);
        QVERIFY2(status == 0 && output.trimmed().isEmpty(), qPrintable(output));
    }

    void entryNamesTheInstalledProgramAndIcon()
    {
        QSettings entry(desktopEntry(), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        // Exec is looked up on the PATH, which holds the prefix's bin folder.
        const QString exec = entry.value(QStringLiteral("Exec")).toString().section(u' ', 0, 0);
        QVERIFY2(QFileInfo(installed("bin/" + exec)).isExecutable(), qPrintable(exec));
        // A theme icon by name: the scalable one of the fallback theme, a real SVG picture.
        const QString icon = entry.value(QStringLiteral("Icon")).toString();
        QFile picture(installed("share/icons/hicolor/scalable/apps/" + icon + ".svg"));
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(icon));
        QXmlStreamReader svg(&picture);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), QStringLiteral("svg"));
        while (!svg.atEnd())
            svg.readNext();
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    }

    void entryOffersOnlyFilesItOpens()
    {
        // A file manager offers the program for the entry's file types; the program opens no
        // file given at start, so it must offer none.
        QSettings entry(desktopEntry(), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QVERIFY2(!entry.contains(QStringLiteral("MimeType")),
                 qPrintable(entry.value(QStringLiteral("MimeType")).toString()));
    }
};

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
