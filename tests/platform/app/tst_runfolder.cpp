// What a run keeps stays in its own folder, which goes at the run's end; the folders that killed
// runs left are removed by the next run, and nothing else is.
//
// The program's application object is made here, as the program makes it, with a home, a
// configuration folder and a temporary folder of the test's own.
#include "platform/app/Application.h"
#include "platform/app/GermanTranslations.h"
#include "platform/app/RunFolder.h"
#include "platform/dialogs/FileDialogs.h"
#include "support/DialogScript.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test's own folder, made before the application object.
QString base;

// Made before the application object, as a killed run leaves it.
const char kEndedRun[] = "quillora-Ende01";

// Valid only once main has set the base folder. A name ending in a slash keeps it, so a file name
// can be appended to at("tmp/").
QString at(const QString &name)
{
    return base + u'/' + name;
}

void makeFolder(const QString &path, mode_t mode)
{
    // mkdir's mode is cut by the process's umask, so chmod sets the wanted one afterwards: 0755
    // stays 0755 even under a umask of 077.
    QVERIFY(::mkdir(QFile::encodeName(path), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(path), mode) == 0);
}

void putFile(const QString &path)
{
    // Opening for writing alone creates the file or empties an existing one; the content is the
    // same for settings, spool and foreign files, so only the names tell them apart.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("history=/tmp\n");
}

// The run folders of this run, in the temporary folder.
QStringList runFolders()
{
    // Links to folders would be listed too. The test relies on a single match while the
    // application lives, and takes the first one as this run's folder.
    return QDir(at(QStringLiteral("tmp")))
        .entryList({QStringLiteral("quillora-*")}, QDir::Dirs | QDir::Hidden | QDir::System);
}

// What is made under the name quillora-<suffix> in the row's folder before the removal.
enum class Left {
    EmptyFolder,
    SettingsFiles,
    SpoolFile,
    HeldByItsRun,
    MadeSinceTheRunBegan,
    OtherUsersFolder,
    OpenToOthers,
    ForeignFile,
    Subfolder,
    LinkToAFolder,
    File,
};

} // namespace

// Lets the enum travel through a test data column. It has to stand at global scope, outside the
// unnamed namespace, and before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(Left)

class RunFolderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installGermanTranslations(*qApp); }

    // main made the ended run's folder before the application object, so by now the start of the
    // program must have removed it and made one of its own.
    void endedRunsFolderRemovedAtStart()
    {
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("tmp/")) + QLatin1String(kEndedRun)));
        // Only this run's own.
        QCOMPARE(runFolders().size(), 1);
        // The word struct is needed because the function stat has the same name.
        struct stat status = {};
        const QString own = at(QStringLiteral("tmp/")) + runFolders().value(0);
        QVERIFY(::stat(QFile::encodeName(own), &status) == 0);
        // The mask drops the bits for the kind of file and keeps the permissions with the set-id
        // and sticky bits, so 0700 is compared exactly.
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    }

    // Qt's file dialog keeps the folders visited, its view and its sizes; none of it outlives
    // the run.
    void openDialogKeepsNothing()
    {
        const QString file = at(QStringLiteral("brief.txt"));
        putFile(file);
        OpenFileDialog open;
        open.Filter = QStringLiteral("Textdatei (*.txt)|*.txt");
        DialogScript script;
        script.fileDialog(file);
        QVERIFY(open.Execute(nullptr));
        QVERIFY(script.done());

        // Both places are checked where settings could land: .config under the home folder and the
        // folder that XDG_CONFIG_HOME names. The two lists below then show that nothing else was
        // left there either, hidden files included.
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("heim/.config/QtProject.conf"))));
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("konfig/QtProject.conf"))));
        QCOMPARE(QDir(at(QStringLiteral("heim")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(at(QStringLiteral("konfig")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // They went to the run's folder instead.
        QVERIFY(QFileInfo::exists(at(QStringLiteral("tmp/")) + runFolders().value(0) +
                                  QStringLiteral("/QtProject.conf")));
    }

    // The suffix follows "quillora-" in the name. The rows marked true have six letters or digits;
    // the last three miss that by one character too few, one too many, and a dot among six.
    void endedRunFolders_data()
    {
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("removed");

        QTest::newRow("empty") << Left::EmptyFolder << "abc123" << true;
        QTest::newRow("settings of Qt") << Left::SettingsFiles << "Xy9Z0q" << true;
        QTest::newRow("print job") << Left::SpoolFile << "SPOOL1" << true;
        QTest::newRow("its run goes on") << Left::HeldByItsRun << "abc123" << false;
        QTest::newRow("made since this run began")
            << Left::MadeSinceTheRunBegan << "abc123" << false;
        QTest::newRow("another user's") << Left::OtherUsersFolder << "abc123" << false;
        QTest::newRow("open to others") << Left::OpenToOthers << "abc123" << false;
        QTest::newRow("a file not of a run") << Left::ForeignFile << "abc123" << false;
        QTest::newRow("a folder inside") << Left::Subfolder << "abc123" << false;
        QTest::newRow("a link to a folder") << Left::LinkToAFolder << "abc123" << false;
        QTest::newRow("a file of that name") << Left::File << "abc123" << false;
        QTest::newRow("name too short") << Left::EmptyFolder << "abc12" << false;
        QTest::newRow("name too long") << Left::EmptyFolder << "abc1234" << false;
        QTest::newRow("name not of letters and digits") << Left::EmptyFolder << "abc.12" << false;
    }
    // Makes one entry as a row describes it, runs the removal on its folder and checks that the
    // entry is gone or that the folder lists the same names as before.
    void endedRunFolders()
    {
        QFETCH(Left, left);
        QFETCH(QString, suffix);
        QFETCH(bool, removed);

        // A folder apart from the temporary one, so that this run's own folder is not among the
        // candidates.
        const QString folder = at(QStringLiteral("reihe"));
        makeFolder(folder, 0755);
        const QString path = folder + QStringLiteral("/quillora-") + suffix;
        const QString elsewhere = at(QStringLiteral("woanders"));
        int held = -1;
        // The first switch makes the entry itself, the second fills it or changes its state; the
        // folder has to exist before anything can be put into it.
        switch (left) {
        case Left::File:
            putFile(path);
            break;
        case Left::LinkToAFolder:
            makeFolder(elsewhere, 0700);
            QVERIFY(::symlink(QFile::encodeName(elsewhere), QFile::encodeName(path)) == 0);
            break;
        default:
            makeFolder(path, left == Left::OpenToOthers ? 0755 : 0700);
            break;
        }
        switch (left) {
        case Left::SettingsFiles:
            putFile(path + QStringLiteral("/QtProject.conf"));
            putFile(path + QStringLiteral("/QtProject.conf.lock"));
            break;
        case Left::SpoolFile:
            putFile(path + QStringLiteral("/job.spool"));
            break;
        case Left::HeldByItsRun:
            // flock binds the lock to this opening of the folder, so it also stands against
            // another opening in the same process. The descriptor must stay open until the removal
            // has returned.
            held = ::open(QFile::encodeName(path), O_RDONLY | O_DIRECTORY);
            QVERIFY(held >= 0 && ::flock(held, LOCK_SH) == 0);
            break;
        case Left::OtherUsersFolder:
            // Without root the row is skipped, since chown to another user would fail.
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(::chown(QFile::encodeName(path), 65534, 65534) == 0);
            break;
        case Left::ForeignFile:
            // The settings file alone would not keep the folder, as the row "settings of Qt"
            // shows; it is the second file that must.
            putFile(path + QStringLiteral("/QtProject.conf"));
            putFile(path + QStringLiteral("/brief.txt"));
            break;
        case Left::Subfolder:
            makeFolder(path + QStringLiteral("/unter"), 0700);
            break;
        default:
            break;
        }
        // The run that removes began after all was made, or long before.
        timespec begun = {};
        std::timespec_get(&begun, TIME_UTC);
        // One second after the start of 1970, so the folder just made counts as younger than the
        // run.
        if (left == Left::MadeSinceTheRunBegan)
            begun.tv_sec = 1;

        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::System |
                                                          QDir::Hidden | QDir::NoDotAndDotDot);
        removeEndedRunFolders(folder, begun);
        // Closed before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would leave the folder locked.
        if (held >= 0)
            ::close(held);

        // exists() follows a link and says no when its target is gone; isSymLink() still finds the
        // link itself.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        if (!removed)
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                            QDir::NoDotAndDotDot),
                     before);
        // The link may not be followed: the folder it points to must still be there.
        if (left == Left::LinkToAFolder)
            QVERIFY(QFileInfo(elsewhere).isDir());
    }

    // Runs after each row, also a failed or skipped one. The next row makes the same folders
    // again, and its mkdir would fail if they were still there. A link is removed without its
    // target.
    void cleanup()
    {
        std::error_code ignored;
        for (const char *name : {"reihe", "woanders"})
            std::filesystem::remove_all(QFile::encodeName(at(QLatin1String(name))).toStdString(),
                                        ignored);
    }
};

// Written out instead of QTEST_MAIN, because the folders and the environment must be ready before
// the application object is made, and its end must be checked after it is gone. Returns 2 when the
// preparation fails.
int main(int argc, char **argv)
{
    QByteArray folder = QByteArray(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                        "/tst_runfolder-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return 2;
    base = QString::fromLocal8Bit(folder);
    // Parents come before their children: "/tmp" has to exist before the ended run's folder inside
    // it.
    for (const char *name : {"/heim", "/konfig", "/tmp", "/tmp/quillora-Ende01"})
        if (::mkdir(folder + name, 0700) != 0)
            return 2;
    ::setenv("HOME", folder + "/heim", 1);
    ::setenv("XDG_CONFIG_HOME", folder + "/konfig", 1);
    ::setenv("TMPDIR", folder + "/tmp", 1);
    int result = 0;
    QString runFolder;
    {
        // The block ends the application object, and with it the run, before the check below looks
        // for the run's folder.
        Application application(argc, argv);
        RunFolderTest test;
        result = QTest::qExec(&test, argc, argv);
        // Read while the application still lives. Were the fallback empty, a missing folder would
        // give the path of "tmp" itself, which exists and would be reported as left over.
        runFolder = at(QStringLiteral("tmp/")) + runFolders().value(0, QStringLiteral("?"));
    }
    // The run's folder goes with the run.
    if (QFileInfo::exists(runFolder)) {
        // QtTest has finished by now, so the failure is printed here and carried by the exit code.
        std::fprintf(stderr, "FAIL!  : the run's folder %s is left after the run\n",
                     qPrintable(runFolder));
        result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder.toStdString(), ignored);
    return result;
}

#include "tst_runfolder.moc"
