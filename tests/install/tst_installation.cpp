// What "cmake --install" puts where the desktop expects it: the program, its desktop entry,
// which desktop-file-validate accepts, the icon the entry names, the AppStream data that
// appstreamcli accepts and the manual pages, which groff renders without a warning.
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
        // Merged, so that readAll below also returns what a tool writes to standard error.
        // desktopEntryIsValid needs this, since it takes any output as a failure.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // False after two minutes without an end, but also when the program could not be started,
        // for instance because the tool is not installed. Both give -1, which no caller takes for
        // success.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // Waits for the killed process to be gone before its QProcess is destroyed.
            process.waitForFinished();
            output = QStringLiteral("did not finish");
            return -1;
        }
        output = QString::fromUtf8(process.readAll());
        // The exit code means nothing after a crash, so a crash is reported as -1 as well.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Both path helpers build on this id. The rows of filesInPlace_data and the comparisons in
    // metainfoNamesTheInstalledEntry spell it out, so a new id has to be changed there too.
    static constexpr auto kAppId = "io.github.quillora.Quillora";
    QString desktopEntry() const
    {
        return installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId));
    }
    QString metainfo() const
    {
        return installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        QString output;
        // The prefix given here overrides the configured one, which keeps the test out of the
        // system's folders. Installing does not build, so the build folder must hold a finished
        // build.
        QCOMPARE(run(QStringLiteral(QUILLORA_CMAKE),
                     {QStringLiteral("--install"), QStringLiteral(QUILLORA_BUILD_DIR),
                      QStringLiteral("--prefix"), prefix.path()},
                     output),
                 0);
    }

    void filesInPlace_data()
    {
        // The column names and types must match the QFETCH lines of filesInPlace, which runs once
        // for each row.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        // clang-format off
        QTest::newRow("program") << "bin/quillora" << true;
        QTest::newRow("desktop entry") << "share/applications/io.github.quillora.Quillora.desktop" << false;
        QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/quillora.svg" << false;
        QTest::newRow("metainfo") << "share/metainfo/io.github.quillora.Quillora.metainfo.xml" << false;
        QTest::newRow("manual page") << "share/man/man1/quillora.1.gz" << false;
        QTest::newRow("German manual page") << "share/man/de/man1/quillora.1.gz" << false;
        QTest::newRow("copyright") << "share/doc/quillora/copyright" << false;
        // clang-format on
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
        // Compared both ways: a program without the executable bit fails, and so does a data file
        // that has it.
        QCOMPARE(info.isExecutable(), executable);
    }

    void desktopEntryIsValid()
    {
        QString output;
        const int status = run(QStringLiteral("desktop-file-validate"), {desktopEntry()}, output);
        // Exit code 0 is not enough: a remark printed by a run that otherwise succeeds fails the
        // test too.
        QVERIFY2(status == 0 && output.trimmed().isEmpty(), qPrintable(output));
    }

    void entryNamesTheInstalledProgramAndIcon()
    {
        QSettings entry(desktopEntry(), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        // Exec is looked up on the PATH, which holds the prefix's bin folder.
        const QString exec = entry.value(QStringLiteral("Exec")).toString().section(u' ', 0, 0);
        // Arguments after the first space were cut off, so an Exec of "quillora %F" would be
        // looked up as "bin/quillora".
        QVERIFY2(QFileInfo(installed("bin/" + exec)).isExecutable(), qPrintable(exec));
        // A theme icon by name: the scalable one of the fallback theme, a real SVG picture.
        const QString icon = entry.value(QStringLiteral("Icon")).toString();
        QFile picture(installed("share/icons/hicolor/scalable/apps/" + icon + ".svg"));
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(icon));
        QXmlStreamReader svg(&picture);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), QStringLiteral("svg"));
        // The reader parses as it goes, so damage behind the root element shows only when
        // everything is read. An error also makes atEnd true, which ends the loop.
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

    void metainfoIsValid()
    {
        QString output;
        // Without the network the result does not depend on whether linked pages can be reached.
        // Here the exit code alone decides, and the output is shown when it is not 0.
        const int status =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo()}, output);
        QVERIFY2(status == 0, qPrintable(output));
    }

    void metainfoNamesTheInstalledEntry()
    {
        // A software centre finds the program's entry by the id the metainfo launches.
        QFile file(metainfo());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable;
        QStringList summaryLanguages;
        // Elements are matched by name at any depth, and a later id or launchable replaces an
        // earlier one.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QStringLiteral("id"))
                id = xml.readElementText();
            else if (xml.name() == QStringLiteral("launchable"))
                launchable = xml.readElementText();
            else if (xml.name() == QStringLiteral("summary"))
                summaryLanguages << xml.attributes().value(QStringLiteral("xml:lang")).toString();
        }
        // The loop also ends at malformed XML, and the values may then be incomplete, so this
        // comes before they are compared.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, QStringLiteral("io.github.quillora.Quillora"));
        QCOMPARE(launchable, QStringLiteral("io.github.quillora.Quillora.desktop"));
        QVERIFY(QFileInfo(installed("share/applications/" + launchable)).isFile());
        // Sorting makes the order in the file irrelevant. A summary without xml:lang counts as an
        // empty string, which sorts before "de", so exactly one untranslated and one German
        // summary are required.
        summaryLanguages.sort();
        QCOMPARE(summaryLanguages, QStringList({QString(), QStringLiteral("de")}));
    }

    void manualPageRendersWithoutWarnings_data()
    {
        // The heading is text expected in that language's page, so an English page installed in
        // the German place fails.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("heading");
        QTest::newRow("English") << "share/man/man1/quillora.1.gz"
                                 << "EXIT STATUS";
        QTest::newRow("German") << "share/man/de/man1/quillora.1.gz"
                                << "RÜCKGABEWERT";
    }
    void manualPageRendersWithoutWarnings()
    {
        QFETCH(QString, path);
        QFETCH(QString, heading);
        QProcess unpack;
        // With -c the unpacked page goes to standard output and the installed file stays as it is.
        unpack.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(path)});
        QVERIFY(unpack.waitForFinished(30000) && unpack.exitCode() == 0);
        const QByteArray page = unpack.readAllStandardOutput();
        // Compared as UTF-8 bytes in the page's source, so a German page stored in another
        // encoding fails here, before groff sees it.
        QVERIFY(page.contains(heading.toUtf8()));

        // -ww: every warning; -K utf8: the page's umlauts; -z: no output, only the diagnostics.
        QProcess groff;
        // No file is named, so groff reads the page from its standard input.
        groff.start(QStringLiteral("groff"),
                    {QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral("-K"),
                     QStringLiteral("utf8"), QStringLiteral("-man")});
        QVERIFY(groff.waitForStarted());
        groff.write(page);
        // Closing the channel gives groff the end of its input; without it groff would wait for
        // more and the wait below would run into its 30 seconds.
        groff.closeWriteChannel();
        QVERIFY(groff.waitForFinished(30000));
        const QString diagnostics = QString::fromUtf8(groff.readAllStandardError());
        // Warnings need not change groff's exit code, so its standard error must be empty as well.
        QVERIFY2(groff.exitCode() == 0 && diagnostics.isEmpty(), qPrintable(diagnostics));
    }

    // The pages say what the program does: a character outside Windows-1252 can be typed and
    // becomes "?", and "Drucke Fenster" can never be chosen.
    void manualPageSaysWhatTheProgramDoes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("wrong");
        // clang-format off
        QTest::newRow("English, other characters") << "share/man/man1/quillora.1.gz" << "turns into a question mark as soon as it is typed or pasted" << "cannot be typed";
        QTest::newRow("English, window print") << "share/man/man1/quillora.1.gz" << "Drucke Fenster is always greyed and cannot be chosen" << "the window's picture";
        QTest::newRow("German, other characters") << "share/man/de/man1/quillora.1.gz" << "werden beim Tippen und Einfügen sofort durch ein Fragezeichen ersetzt" << "lassen sich nicht eingeben";
        QTest::newRow("German, window print") << "share/man/de/man1/quillora.1.gz" << "Drucke Fenster ist immer ausgegraut und lässt sich nicht wählen" << "das Bild des Fensters";
        // clang-format on
    }
    void manualPageSaysWhatTheProgramDoes()
    {
        QFETCH(QString, path);
        QFETCH(QString, said);
        QFETCH(QString, wrong);
        QProcess unpack;
        unpack.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(path)});
        QVERIFY(unpack.waitForFinished(30000) && unpack.exitCode() == 0);
        // The words as read: without the requests that start a line, on one line.
        QStringList words;
        for (const QString &line : QString::fromUtf8(unpack.readAllStandardOutput()).split(u'\n'))
            words << (line.startsWith(u'.') ? line.section(u' ', 1) : line);
        const QString text =
            words.join(u' ').replace(QLatin1String("\\-"), QLatin1String("-")).simplified();
        QVERIFY2(text.contains(said), qPrintable(said));
        QVERIFY2(!text.contains(wrong), qPrintable(wrong));
    }
};

// A main without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
