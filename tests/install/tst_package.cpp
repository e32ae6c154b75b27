// The Debian package as a user gets it: built by CPack from a release build, accepted by
// lintian, installed with apt-get, its /usr/bin/quillora showing its window on an X display,
// and gone from /usr again after apt-get remove. It installs on this machine, so it needs root
// (or sudo without a password) and leaves alone a quillora package that is already installed.
#include "e2e/support/DesktopSession.h"

#include <QDirIterator>
#include <QtTest>

#include <unistd.h>

class PackageTest : public QObject {
    Q_OBJECT
    QStringList asRoot_;
    QString package_;
    QStringList installedFiles_;

    // Runs a tool to its end; its exit code (-1 when it did not end normally), with its output.
    static int run(const QString &program, const QStringList &arguments, QString &output,
                   int timeoutMs = 120000)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // apt-get and dpkg must not ask.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            output = QString::fromUtf8(process.readAll()) + QStringLiteral("\n(did not finish)");
            return -1;
        }
        output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int runAsRoot(const QStringList &command, QString &output, int timeoutMs = 600000) const
    {
        const QStringList line = asRoot_ + command;
        return run(line.first(), line.mid(1), output, timeoutMs);
    }
    static bool packageInstalled()
    {
        QString status;
        run(QStringLiteral("dpkg-query"),
            {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("quillora")},
            status);
        return status.contains(QLatin1String("install ok installed"));
    }
    // Another apt-get or dpkg on the machine holds the lock for a while at most.
    QStringList aptGet(const QStringList &arguments) const
    {
        return QStringList{QStringLiteral("apt-get"), QStringLiteral("-y"), QStringLiteral("-q"),
                           QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=600")} +
               arguments;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0) {
            QString output;
            if (run(QStringLiteral("sudo"), {QStringLiteral("-n"), QStringLiteral("true")},
                    output) != 0)
                QSKIP("installing a package needs root or sudo without a password");
            asRoot_ = {QStringLiteral("sudo"), QStringLiteral("-n")};
        }
        if (packageInstalled())
            QSKIP("a quillora package is installed on this machine; the test does not replace it");

        // A release build of its own, kept between runs so that a second run only packages.
        const QString build = QStringLiteral(QUILLORA_PACKAGE_BUILD_DIR);
        QString output;
        QVERIFY2(
            run(QStringLiteral(QUILLORA_CMAKE),
                {QStringLiteral("-S"), QStringLiteral(QUILLORA_SOURCE_DIR), QStringLiteral("-B"),
                 build, QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
                 QStringLiteral("-DBUILD_TESTING=OFF"), QStringLiteral("-DQUILLORA_WERROR=ON")},
                output) == 0,
            qPrintable(output));
        QVERIFY2(run(QStringLiteral(QUILLORA_CMAKE),
                     {QStringLiteral("--build"), build, QStringLiteral("-j8")}, output,
                     1800000) == 0,
                 qPrintable(output));
        QDir(build).remove(QStringLiteral("quillora_0.9_amd64.deb"));
        QProcess packaging;
        packaging.setWorkingDirectory(build);
        packaging.setProcessChannelMode(QProcess::MergedChannels);
        packaging.start(QStringLiteral(QUILLORA_CPACK),
                        {QStringLiteral("-G"), QStringLiteral("DEB")});
        QVERIFY(packaging.waitForFinished(600000));
        QVERIFY2(packaging.exitCode() == 0, packaging.readAll().constData());
        // The file name is Debian's: name, version from the project, architecture.
        package_ = QDir(build).filePath(QStringLiteral("quillora_0.9_amd64.deb"));
        QVERIFY2(QFileInfo(package_).isFile(), qPrintable(package_));
    }

    void cleanupTestCase()
    {
        // A failure between install and remove must not leave the package on the machine.
        QString output;
        if (!package_.isEmpty() && packageInstalled())
            runAsRoot(aptGet({QStringLiteral("remove"), QStringLiteral("quillora")}), output);
    }

    void lintianFindsNoFault()
    {
        // Pedantic too. Two tags of the information level remain, which fail nothing:
        // - hardening-no-fortify-functions: it is built with _FORTIFY_SOURCE=2, but its read()
        //   and readlink() calls have buffers whose size only the run knows, so no call becomes
        //   a checked one;
        // - binary-has-unneeded-section .comment: CPack strips with plain strip, which keeps
        //   the compilers' names (a few hundred bytes).
        QString output;
        const int status = run(QStringLiteral("lintian"),
                               {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                QStringLiteral("--pedantic"), package_},
                               output);
        qInfo("lintian: %s", qPrintable(output.trimmed()));
        QVERIFY2(status == 0, qPrintable(output));
        const QRegularExpression faultOrWarning(QStringLiteral("^[EW]: "),
                                                QRegularExpression::MultilineOption);
        QVERIFY2(!output.contains(faultOrWarning), qPrintable(output));
    }

    void dependsOnWhatItLoadsAtRunTime_data()
    {
        QTest::addColumn<QString>("package");
        // clang-format off
        // From the binary's links (Debian 13 names some with t64 after the 64-bit time change).
        QTest::newRow("Qt widgets") << "libqt6widgets6";
        QTest::newRow("Qt printing") << "libqt6printsupport6";
        QTest::newRow("CUPS") << "libcups2";
        // Loaded at run time: the dialogs' German texts, the fonts behind the Arial alias,
        // the platform plugin of a Wayland desktop without an X server.
        QTest::newRow("Qt's German texts") << "qt6-translations-l10n";
        QTest::newRow("Arial alias") << "fonts-liberation2";
        QTest::newRow("Wayland plugin") << "qt6-wayland";
        // clang-format on
    }
    void dependsOnWhatItLoadsAtRunTime()
    {
        QFETCH(QString, package);
        QString depends;
        QCOMPARE(run(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("-f"), package_, QStringLiteral("Depends")}, depends),
                 0);
        const QRegularExpression named(
            QStringLiteral("(^|, )%1(t64)?( |,|$)").arg(QRegularExpression::escape(package)));
        QVERIFY2(depends.trimmed().contains(named), qPrintable(depends));
    }

    // A program that imports Qt's private symbols dies at its start with any other Qt: the
    // package then names the exact Qt, as Debian's Qt provides it, so that an upgrade of Qt
    // cannot leave it behind.
    void pinsTheQtWhosePrivateDataItReads()
    {
        QTemporaryDir unpacked;
        QString output;
        QVERIFY2(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_, unpacked.path()},
                     output) == 0,
                 qPrintable(output));
        QVERIFY2(run(QStringLiteral("nm"),
                     {QStringLiteral("-D"), QStringLiteral("--undefined-only"),
                      unpacked.filePath(QStringLiteral("usr/bin/quillora"))},
                     output) == 0,
                 qPrintable(output));
        const bool readsPrivateData = output.contains(QStringLiteral("@Qt_6_PRIVATE_API"));
        QString depends;
        QCOMPARE(run(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("-f"), package_, QStringLiteral("Depends")}, depends),
                 0);
        const QRegularExpression exactQt(
            QStringLiteral("qt6-base(-private)?-abi \\(= %1\\)")
                .arg(QRegularExpression::escape(QString::fromLatin1(qVersion()))));
        QCOMPARE(depends.contains(exactQt), readsPrivateData);
        qInfo("reads Qt's private data: %s; Depends: %s", readsPrivateData ? "yes" : "no",
              qPrintable(depends.trimmed()));
    }

    void installedProgramShowsItsWindow()
    {
        QString output;
        QVERIFY2(runAsRoot(aptGet({QStringLiteral("install"), package_}), output) == 0,
                 qPrintable(output));
        QVERIFY(packageInstalled());
        QVERIFY2(run(QStringLiteral("dpkg-query"),
                     {QStringLiteral("-L"), QStringLiteral("quillora")}, output) == 0,
                 qPrintable(output));
        for (const QString &path : output.split(u'\n', Qt::SkipEmptyParts))
            if (QFileInfo(path).isFile())
                installedFiles_ << path;
        QVERIFY2(installedFiles_.contains(QStringLiteral("/usr/bin/quillora")),
                 qPrintable(installedFiles_.join(u' ')));

        DesktopSession desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(desktop.startProgram(), "the installed program showed no window");
        QCOMPARE(desktop.program.state(), QProcess::Running);
    }

    void removalLeavesNothingUnderUsr()
    {
        QVERIFY(!installedFiles_.isEmpty());
        QString output;
        QVERIFY2(
            runAsRoot(aptGet({QStringLiteral("remove"), QStringLiteral("quillora")}), output) == 0,
            qPrintable(output));
        QVERIFY(!packageInstalled());
        for (const QString &path : std::as_const(installedFiles_))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QStringList left;
        QDirIterator everything(QStringLiteral("/usr"), {QStringLiteral("*quillora*")},
                                QDir::AllEntries | QDir::System | QDir::Hidden,
                                QDirIterator::Subdirectories);
        while (everything.hasNext())
            left << everything.next();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
