// Reading and saving text files on a real file system: failures with their exact messages, every
// kind of save target, a disk that runs full, and every byte through a round trip.
#include "document/Cp1252.h"
#include "platform/app/Failures.h"
#include "platform/files/LocalFileNames.h"
#include "platform/files/SafeFileSave.h"
#include "platform/files/TextFileIO.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Permission cases are meaningless for root, so root runs them in a child as nobody.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr char kChildSwitch[] = "--file-operation-as-child";

const QByteArray kOldBytes = "alter Text\r\nzweite Zeile\r\n";
const QByteArray kNewText = "neuer Text\r\n\xC4nderung f\xFCr \x80 und \x9D\r\n";

// What one read or write came to: the text read, or the failure's message.
struct Outcome {
    bool succeeded = false;
    QByteArray text;
    QString failure;
};

// The text read, as the Windows-1252 bytes with CR LF breaks that saving it would give.
std::string readTextFile(const QString &path, std::size_t maxLength)
{
    const QString text = readEditorText(path, maxLength);
    std::string bytes;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.data() != text.data())
            bytes += "\r\n";
        bytes += cp1252::encode(
            std::u16string_view(reinterpret_cast<const char16_t *>(line.data()), line.size()));
    }
    return bytes;
}

Outcome readHere(const QString &path, std::size_t maxLength)
{
    Outcome outcome;
    try {
        outcome.text = QByteArray::fromStdString(readTextFile(path, maxLength));
        outcome.succeeded = true;
    } catch (const FileOpenFailure &failure) {
        outcome.failure = QString::fromStdString(failure.message());
    }
    return outcome;
}

Outcome writeHere(const QString &path, const QByteArray &text)
{
    Outcome outcome;
    try {
        writeTextFile(path, std::string_view(text.constData(), text.size()));
        outcome.succeeded = true;
    } catch (const FileCreateFailure &failure) {
        outcome.failure = QString::fromStdString(failure.message());
    }
    return outcome;
}

// A big text in lines of 64 bytes, all of one letter picked by seed, so that any mix of two
// of them shows; size is a multiple of 64.
QByteArray generatedText(qsizetype size, int seed)
{
    const QByteArray line = QByteArray(62, char('a' + seed)) + "\r\n";
    return line.repeated(size / line.size());
}

// The child's side of a big save: argv is switch, "save", path, size, seed, "unnamed" or
// "named", and the largest file size the child may write (0 for no limit). It says "ready"
// just before it saves, so that a kill lands inside the save.
int runSavingChild(char **argv)
{
    const QString path = QFile::decodeName(argv[3]);
    const QByteArray text = generatedText(std::stoll(argv[4]), std::stoi(argv[5]));
    const bool named = std::strcmp(argv[6], "named") == 0;
    if (const long long limit = std::stoll(argv[7]); limit > 0) {
        // A write beyond the limit then fails half way with EFBIG, as on a failing disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return 2;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QByteArray report = "1";
    if (named) {
        try {
            saveFileSafely(QFile::encodeName(path).toStdString(),
                           std::string_view(text.constData(), std::size_t(text.size())),
                           TemporaryNaming::Named);
        } catch (const std::system_error &failure) {
            report = "0" + QByteArray::number(failure.code().value());
        }
    } else {
        const Outcome outcome = writeHere(path, text);
        if (!outcome.succeeded)
            report = "0" + outcome.failure.toUtf8();
    }
    std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
    return 0;
}

// The child's side: argv is switch, "read" or "write", path, maxLength or hex text.
int runChild(char **argv)
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(argv[2], "save") == 0)
        return runSavingChild(argv);
    const QString path = QFile::decodeName(argv[3]);
    const Outcome outcome = std::strcmp(argv[2], "read") == 0
                                ? readHere(path, std::stoull(argv[4]))
                                : writeHere(path, QByteArray::fromHex(argv[4]));
    const QByteArray report =
        outcome.succeeded ? "1" + outcome.text : "0" + outcome.failure.toUtf8();
    std::fwrite(report.constData(), 1, static_cast<std::size_t>(report.size()), stdout);
    return 0;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// The user the permission cases run as: nobody under root, else ourselves.
void giveToTestUser(const QString &path)
{
    if (isRoot())
        QVERIFY(::lchown(QFile::encodeName(path), kNobody, kNogroup) == 0);
}

void putFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path), mode) == 0);
}

void makeFolder(const QString &path, mode_t mode)
{
    QVERIFY(::mkdir(QFile::encodeName(path), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(path), mode) == 0);
}

void makeLink(const QString &linkText, const QString &path)
{
    QVERIFY(::symlink(QFile::encodeName(linkText), QFile::encodeName(path)) == 0);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Empty when path is no symbolic link.
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// Every name below folder, so that a stray temporary or backup file shows.
QStringList entries(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(folder.size() + 1);
    names.sort();
    return names;
}

// Every extended attribute as name=hex value, POSIX ACLs included.
QStringList attributes(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t length = ::listxattr(local, names.data(), std::size_t(names.size()));
    QStringList result;
    for (const QByteArray &name : names.left(length > 0 ? length : 0).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size = ::getxattr(local, name, value.data(), std::size_t(value.size()));
        result << QString::fromLatin1(name + '=' + value.left(size > 0 ? size : 0).toHex());
    }
    // And the inode flags chattr sets.
    const int fd = ::open(local, O_RDONLY | O_NONBLOCK);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        result << QStringLiteral("flags=%1").arg(flags, 0, 16);
    if (fd >= 0)
        ::close(fd);
    result.sort();
    return result;
}

// Runs a tool that sets a case up (setfacl, setfattr, chattr); empty when it worked, else why
// not.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit)
        return program + QStringLiteral(" did not run: ") + tool.errorString();
    if (tool.exitCode() != 0)
        return program + u' ' + QString::fromLocal8Bit(tool.readAllStandardError());
    return {};
}

// The names in folder as bytes; Qt's listings leave out those that are not UTF-8.
QByteArrayList rawEntries(const QString &folder)
{
    QByteArrayList names;
    if (DIR *listing = ::opendir(QFile::encodeName(folder))) {
        while (const dirent *entry = ::readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Our temporary files and the backups of brief.txt in folder.
QStringList leftovers(const QString &folder, const QString &prefix)
{
    QStringList names;
    for (const QString &name : entries(folder))
        if (name.section(u'/', -1).startsWith(prefix))
            names << name;
    return names;
}

QStringList temporaryFiles(const QString &folder)
{
    return leftovers(folder, QString::fromLatin1(kTemporaryFilePrefix.data(),
                                                 qsizetype(kTemporaryFilePrefix.size())));
}

QStringList backups(const QString &folder)
{
    return leftovers(folder, QStringLiteral("brief.txt~")) +
           leftovers(folder, QStringLiteral("brief.txt.~"));
}

// A child of this program that saves generatedText(size, seed) to path; see runSavingChild.
std::unique_ptr<QProcess> startSavingChild(const QString &path, qsizetype size, int seed,
                                           bool named, qint64 sizeLimit = 0)
{
    auto child = std::make_unique<QProcess>();
    child->start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kChildSwitch), QStringLiteral("save"), path,
                  QString::number(size), QString::number(seed),
                  named ? QStringLiteral("named") : QStringLiteral("unnamed"),
                  QString::number(sizeLimit)});
    return child;
}

// False when the child ended before it got to its save.
bool waitUntilSaving(QProcess &child)
{
    QByteArray said;
    while (!said.contains('\n')) {
        if (!child.waitForReadyRead(-1))
            return false;
        said += child.readAllStandardOutput();
    }
    child.setProperty("said", said);
    return true;
}

// "1" for a save that worked, else "0" and the failure.
QByteArray finish(QProcess &child)
{
    child.waitForFinished(-1);
    const QByteArray said = child.property("said").toByteArray() + child.readAllStandardOutput();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return "<child failed> " + said + child.readAllStandardError();
    return said.startsWith("ready\n") ? said.mid(6) : "<not ready> " + said;
}

QString openMessage(const QString &absolutePath, const QString &reason)
{
    return QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(absolutePath, reason);
}

QString createMessage(const QString &absolutePath, int errnum)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
        .arg(absolutePath, systemErrorText(errnum));
}

// Sparse: a file of holes, as long as its content says in decimal; LinkToZero: a symbolic link
// to the device that reads zeros without end.
enum class Entry { None, File, Folder, Fifo, Sparse, LinkToZero };

// The text column's stand-in for what the system file holds, line breaks as CR LF.
const QByteArray kAsTheSystemGivesIt = "<as the system gives it>";

enum class Target {
    NewFile,
    File0644,
    File0600,
    OtherUsersFile,
    SymbolicLink,
    DanglingLink,
    LinkChain,
    LinkLoop,
    HardLink,
    Folder,
    Fifo,
    Device,
    ReadOnlyFile,
    ReadOnlyFolder,
    ReadOnlyFolderWithoutHome,
    NewFileInReadOnlyFolder,
    MissingFolder,
    OtherUsersWritableFile,
    StickyFolder,
    LongName,
    LongNameHardLink,
    LongPath,
    Attributes,
    FolderDefaultAcl,
    RootOnlyAttribute,
    InodeFlag,
    LockedElsewhere,
};

// One save target as built in the case folder.
struct Fixture {
    QString saveName;              // given to writeTextFile
    QString target;                // the file that gets the text; empty when there is none
    QStringList links;             // must still be symbolic links afterwards
    QString twin;                  // another hard link of the target
    QString skip;                  // why this machine cannot build the case
    bool inPlace = false;          // the file keeps its inode
    std::shared_ptr<QFile> holder; // holds a lock on the target during the save
};

class Mount {
public:
    explicit Mount(QString path) : path_(std::move(path)) {}
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    ~Mount() { ::umount2(QFile::encodeName(path_), MNT_DETACH); }

private:
    QString path_;
};

} // namespace

Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Target)

class TextFileIOTest : public QObject {
    Q_OBJECT
    QString originalFolder_;
    QByteArray originalHome_;
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QTemporaryDir> binaryFolder_;
    QString childBinary_;
    QString nobodyProblem_;

    QString folder() const { return scratch_->path(); }
    // Where a backup goes when the file's own folder is closed to us.
    QString home() const { return folder() + QStringLiteral("/heim"); }
    void prepareNobody();
    Outcome read(const QString &path, std::size_t maxLength, bool asNobody);
    Outcome write(const QString &path, const QByteArray &text, bool asNobody);
    Outcome runAsNobody(const QStringList &arguments);
    void prepare(Target kind, Fixture &f);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void absolutePaths_data();
    void absolutePaths();
    void systemErrorTextHasNoTrailingPunctuation();
    void systemErrorTextNamesTheError_data();
    void systemErrorTextNamesTheError();
    void readFile_data();
    void readFile();
    void saveTargets_data();
    void saveTargets();
    void fullDisk_data();
    void fullDisk();
    void failingWrite_data();
    void failingWrite();
    void killDuringSave_data();
    void killDuringSave();
    void concurrentSaves_data();
    void concurrentSaves();
    void staleTemporaryFiles_data();
    void staleTemporaryFiles();
    void everyByteRoundTrip();
    void namesNotInUtf8_data();
    void namesNotInUtf8();
};

void TextFileIOTest::initTestCase()
{
    originalFolder_ = QDir::currentPath();
    originalHome_ = qgetenv("HOME");
    if (isRoot())
        prepareNobody();
}

// nobody cannot enter our build folder for sure, so a copy of this program runs from a folder
// everyone may enter.
void TextFileIOTest::prepareNobody()
{
    binaryFolder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(binaryFolder_->isValid());
    QVERIFY(::chmod(QFile::encodeName(binaryFolder_->path()), 0755) == 0);
    childBinary_ = binaryFolder_->filePath(QStringLiteral("child"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), childBinary_));
    QVERIFY(::chmod(QFile::encodeName(childBinary_), 0755) == 0);

    const QByteArray hex = QByteArray("probe").toHex();
    const Outcome probe = runAsNobody(
        {QStringLiteral("write"), QStringLiteral("/nonexistent/x"), QString::fromLatin1(hex)});
    if (probe.succeeded || !probe.failure.startsWith(QStringLiteral("Datei")))
        nobodyProblem_ =
            QStringLiteral("cannot run a child as nobody through setpriv: ") + probe.failure;
}

void TextFileIOTest::init()
{
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    QVERIFY(::chmod(QFile::encodeName(folder()), 0755) == 0);
    makeFolder(home(), 0700);
    giveToTestUser(home());
    QVERIFY(qputenv("HOME", QFile::encodeName(home())));
    QVERIFY(QDir::setCurrent(folder()));
}

void TextFileIOTest::cleanup()
{
    QDir::setCurrent(originalFolder_);
    qputenv("HOME", originalHome_);
    // An ordinary user could not remove what lies in the read-only folders.
    QDirIterator it(folder(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()), 0755);
    // Qt's removal does not see names that are not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(folder()).toStdString(), ignored);
    scratch_.reset();
}

Outcome TextFileIOTest::runAsNobody(const QStringList &arguments)
{
    QProcess child;
    child.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                            QStringLiteral("--regid=%1").arg(kNogroup),
                            QStringLiteral("--clear-groups"), childBinary_,
                            QString::fromLatin1(kChildSwitch)} +
                    arguments);
    Outcome outcome;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        outcome.failure = QStringLiteral("child as nobody failed: ") + child.errorString() + u' ' +
                          QString::fromLocal8Bit(child.readAllStandardError());
        return outcome;
    }
    const QByteArray report = child.readAllStandardOutput();
    outcome.succeeded = report.startsWith('1');
    if (outcome.succeeded)
        outcome.text = report.mid(1);
    else
        outcome.failure = QString::fromUtf8(report.mid(1));
    return outcome;
}

Outcome TextFileIOTest::read(const QString &path, std::size_t maxLength, bool asNobody)
{
    if (asNobody && isRoot())
        return runAsNobody({QStringLiteral("read"), path, QString::number(maxLength)});
    return readHere(path, maxLength);
}

Outcome TextFileIOTest::write(const QString &path, const QByteArray &text, bool asNobody)
{
    if (asNobody && isRoot())
        return runAsNobody({QStringLiteral("write"), path, QString::fromLatin1(text.toHex())});
    return writeHere(path, text);
}

void TextFileIOTest::absolutePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("absolute"); // <cwd> stands for the current folder

    const struct {
        const char *row, *path, *absolute;
    } cases[] = {
        // clang-format off
        {"plain name", "brief.txt", "<cwd>/eins/zwei/brief.txt"},
        {"dot and dot-dot", "./a/../brief.txt", "<cwd>/eins/zwei/brief.txt"},
        {"parent", "..", "<cwd>/eins"},
        {"doubled and trailing slash", "a//b/", "<cwd>/eins/zwei/a/b"},
        {"empty", "", "<cwd>/eins/zwei"},
        {"absolute stays", "/x/./y/../z", "/x/z"},
        {"no parent above the root", "/../x", "/x"},
        {"climbing past the root", "../../../../../../../../../../../../../../../../../../../../brief.txt", "/brief.txt"},
        // clang-format on
    };
    for (const auto &c : cases)
        QTest::newRow(c.row) << QString::fromUtf8(c.path) << QString::fromUtf8(c.absolute);
}

void TextFileIOTest::absolutePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, absolute);

    QVERIFY(QDir().mkpath(QStringLiteral("eins/zwei")));
    QVERIFY(QDir::setCurrent(QStringLiteral("eins/zwei")));
    QCOMPARE(absoluteFilePath(path), absolute.replace(QStringLiteral("<cwd>"), folder()));
}

void TextFileIOTest::systemErrorTextHasNoTrailingPunctuation()
{
    for (int errnum = 1; errnum < 134; ++errnum) {
        const QString text = systemErrorText(errnum);
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(errnum)));
        const QChar last = text.back();
        QVERIFY2(!last.isSpace() && last != u'.' && last.category() != QChar::Other_Control,
                 qPrintable(text));
    }
}

void TextFileIOTest::systemErrorTextNamesTheError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("ENOENT") << ENOENT << "No such file or directory";
    QTest::newRow("EACCES") << EACCES << "Permission denied";
    QTest::newRow("EISDIR") << EISDIR << "Is a directory";
    QTest::newRow("EIO")    << EIO    << "Input/output error";
    QTest::newRow("EINVAL") << EINVAL << "Invalid argument";
    QTest::newRow("ENOSPC") << ENOSPC << "No space left on device";
    // clang-format on
}

// The failure messages of these tests are built with the same text, so it is checked here on
// its own: the system's words for the error, without the period.
void TextFileIOTest::systemErrorTextNamesTheError()
{
    QFETCH(int, error);
    QFETCH(QString, text);

    const QByteArray messages = std::setlocale(LC_MESSAGES, nullptr);
    if (messages != "C" && messages != "POSIX" && !messages.startsWith("C."))
        QSKIP("the system's error texts are in another language");
    QCOMPARE(systemErrorText(error), text);
}

void TextFileIOTest::readFile_data()
{
    QTest::addColumn<QString>("name");  // given to readTextFile, relative to the case folder
    QTest::addColumn<QString>("shown"); // the absolute name the message must show
    QTest::addColumn<Entry>("entry");   // what is made under the name before
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<qulonglong>("maxLength");
    QTest::addColumn<QString>("reason"); // empty when the read succeeds
    QTest::addColumn<QByteArray>("text");

    const QString nul = QStringLiteral("Die Datei enthält Nullzeichen und ist keine Textdatei");
    const QString tooLarge = QStringLiteral("Die Datei ist zu groß");
    const auto row = [](const char *tag, const char *name, const char *shown, Entry entry,
                        const QByteArray &content, int mode, bool asNobody, qulonglong maxLength,
                        const QString &reason, const QByteArray &text) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(shown) << entry
                           << content << mode << asNobody << maxLength << reason << text;
    };
    // clang-format off
    row("missing file", "fehlt.txt", "fehlt.txt", Entry::None, {}, 0, false, 1000, systemErrorText(ENOENT), {});
    row("missing folder", "fehlt/brief.txt", "fehlt/brief.txt", Entry::None, {}, 0, false, 1000, systemErrorText(ENOENT), {});
    row("name with dot and dot-dot", "./unter/../fehlt.txt", "fehlt.txt", Entry::None, {}, 0, false, 1000, systemErrorText(ENOENT), {});
    row("folder as name", "ordner", "ordner", Entry::Folder, {}, 0755, false, 1000, systemErrorText(EISDIR), {});
    row("no read permission", "geheim.txt", "geheim.txt", Entry::File, "Text", 0000, true, 1000, systemErrorText(EACCES), {});
    row("read fails after the open", "/proc/self/mem", "/proc/self/mem", Entry::None, {}, 0, false, 1000, systemErrorText(EIO), {});
    row("NUL byte", "brief.txt", "brief.txt", Entry::File, QByteArray("a\0b", 3), 0644, false, 1000, nul, {});
    row("too large by its size", "brief.txt", "brief.txt", Entry::File, "0123456789", 0644, false, 9, tooLarge, {});
    row("too large with CR LF breaks", "brief.txt", "brief.txt", Entry::File, "a\nb\n", 0644, false, 5, tooLarge, {});
    row("just fits with CR LF breaks", "brief.txt", "brief.txt", Entry::File, "a\nb\n", 0644, false, 6, {}, "a\r\nb\r\n");
    row("empty file", "brief.txt", "brief.txt", Entry::File, {}, 0644, false, 1000, {}, {});
    // Only regular files are read: a device or a FIFO may never end or never deliver.
    const QString notRegular = QStringLiteral("Die Datei ist keine gewöhnliche Datei");
    row("FIFO refused unread", "fifo", "fifo", Entry::Fifo, {}, 0644, false, 1000, notRegular, {});
    row("device refused unread", "/dev/zero", "/dev/zero", Entry::None, {}, 0, false, 1u << 31, notRegular, {});
    row("link to a device refused unread", "null.txt", "null.txt", Entry::LinkToZero, {}, 0, false, 1u << 31, notRegular, {});
    // 2 GB and more is refused by the size the system reports, before anything is read.
    row("2 GB refused by its size", "gross.txt", "gross.txt", Entry::Sparse, "2147483648", 0644, false, 2147483632, tooLarge, {});
    row("NUL first in a big file stops the read", "leer.txt", "leer.txt", Entry::Sparse, "200000000", 0644, false, 2147483632, nul, {});
    // Files in /proc report no size: they are read to their end, or until the limit is passed.
    row("file without a size read to its end", "/proc/version", "/proc/version", Entry::None, {}, 0, false, 1000, {}, kAsTheSystemGivesIt);
    row("file without a size past the limit", "/proc/version", "/proc/version", Entry::None, {}, 0, false, 5, tooLarge, {});
    // clang-format on
}

void TextFileIOTest::readFile()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(Entry, entry);
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(bool, asNobody);
    QFETCH(qulonglong, maxLength);
    QFETCH(QString, reason);
    QFETCH(QByteArray, text);

    if (asNobody && isRoot() && !nobodyProblem_.isEmpty())
        QSKIP(qPrintable(nobodyProblem_));
    const QString path = folder() + u'/' + name;
    switch (entry) {
    case Entry::None:
        break;
    case Entry::File:
        putFile(path, content, mode);
        giveToTestUser(path);
        break;
    case Entry::Folder:
        makeFolder(path, mode);
        break;
    case Entry::Fifo:
        QVERIFY(::mkfifo(QFile::encodeName(path), mode) == 0);
        break;
    case Entry::Sparse:
        putFile(path, {}, mode);
        QVERIFY(::truncate(QFile::encodeName(path), content.toLongLong()) == 0);
        break;
    case Entry::LinkToZero:
        makeLink(QStringLiteral("/dev/zero"), path);
        break;
    }
    if (text == kAsTheSystemGivesIt)
        text = contents(name).replace("\n", "\r\n");

    const Outcome outcome = read(name, maxLength, asNobody);
    if (reason.isEmpty()) {
        QVERIFY2(outcome.succeeded, qPrintable(outcome.failure));
        QCOMPARE(outcome.text, text);
    } else {
        QVERIFY2(!outcome.succeeded, "read succeeded");
        const QString absolute = shown.startsWith(u'/') ? shown : folder() + u'/' + shown;
        QCOMPARE(outcome.failure, openMessage(absolute, reason));
    }
}

void TextFileIOTest::prepare(Target kind, Fixture &f)
{
    const QString dir = folder();
    f.saveName = f.target = dir + QStringLiteral("/brief.txt");
    switch (kind) {
    case Target::NewFile:
        break;
    case Target::File0644:
        putFile(f.target, kOldBytes, 0644);
        break;
    case Target::File0600:
        putFile(f.target, kOldBytes, 0600);
        break;
    case Target::OtherUsersFile:
        putFile(f.target, kOldBytes, 0640);
        if (isRoot())
            QVERIFY(::chown(QFile::encodeName(f.target), kNobody, kNogroup) == 0);
        else
            f.skip = QStringLiteral("only root can give a file to another user");
        break;
    case Target::SymbolicLink:
        makeFolder(dir + QStringLiteral("/ziel"), 0755);
        f.target = dir + QStringLiteral("/ziel/brief.txt");
        putFile(f.target, kOldBytes, 0640);
        f.saveName = dir + QStringLiteral("/verweis.txt");
        makeLink(QStringLiteral("ziel/brief.txt"), f.saveName);
        f.links = {f.saveName};
        break;
    case Target::DanglingLink:
        makeFolder(dir + QStringLiteral("/ziel"), 0755);
        f.target = dir + QStringLiteral("/ziel/neu.txt");
        f.saveName = dir + QStringLiteral("/verweis.txt");
        makeLink(QStringLiteral("ziel/neu.txt"), f.saveName);
        f.links = {f.saveName};
        break;
    case Target::LinkChain:
        makeFolder(dir + QStringLiteral("/ziel"), 0755);
        f.target = dir + QStringLiteral("/ziel/brief.txt");
        putFile(f.target, kOldBytes, 0644);
        f.saveName = dir + QStringLiteral("/erster.txt");
        makeLink(dir + QStringLiteral("/zweiter.txt"), f.saveName);
        makeLink(QStringLiteral("ziel/brief.txt"), dir + QStringLiteral("/zweiter.txt"));
        f.links = {f.saveName, dir + QStringLiteral("/zweiter.txt")};
        break;
    case Target::LinkLoop:
        f.saveName = dir + QStringLiteral("/erster.txt");
        f.target.clear();
        makeLink(QStringLiteral("zweiter.txt"), f.saveName);
        makeLink(QStringLiteral("erster.txt"), dir + QStringLiteral("/zweiter.txt"));
        f.links = {f.saveName, dir + QStringLiteral("/zweiter.txt")};
        break;
    case Target::HardLink:
        putFile(f.target, kOldBytes, 0644);
        f.twin = dir + QStringLiteral("/zwilling.txt");
        QVERIFY(::link(QFile::encodeName(f.target), QFile::encodeName(f.twin)) == 0);
        break;
    case Target::Folder:
        makeFolder(f.target, 0755);
        break;
    case Target::Fifo:
        QVERIFY(::mkfifo(QFile::encodeName(f.target), 0600) == 0);
        QVERIFY(::chmod(QFile::encodeName(f.target), 0644) == 0);
        break;
    case Target::Device:
        // The same device as /dev/null.
        if (::mknod(QFile::encodeName(f.target), S_IFCHR | 0644, makedev(1, 3)) != 0)
            f.skip = QStringLiteral("cannot make a device node: ") + systemErrorText(errno);
        break;
    case Target::ReadOnlyFile:
        // The folder is writable, so only the file's own mode forbids the save.
        putFile(f.target, kOldBytes, 0444);
        giveToTestUser(f.target);
        giveToTestUser(dir);
        break;
    case Target::ReadOnlyFolder:
    case Target::ReadOnlyFolderWithoutHome:
    case Target::NewFileInReadOnlyFolder:
        makeFolder(dir + QStringLiteral("/nurlesen"), 0755);
        f.saveName = f.target = dir + QStringLiteral("/nurlesen/brief.txt");
        if (kind != Target::NewFileInReadOnlyFolder) {
            putFile(f.target, kOldBytes, 0644);
            giveToTestUser(f.target);
            f.inPlace = true;
        }
        // The backup then goes to the home folder, unless that is closed as well.
        if (kind == Target::ReadOnlyFolderWithoutHome)
            QVERIFY(::chmod(QFile::encodeName(home()), 0500) == 0);
        giveToTestUser(dir + QStringLiteral("/nurlesen"));
        QVERIFY(::chmod(QFile::encodeName(dir + QStringLiteral("/nurlesen")), 0555) == 0);
        break;
    case Target::MissingFolder:
        f.saveName = f.target = dir + QStringLiteral("/fehlt/brief.txt");
        break;
    case Target::OtherUsersWritableFile:
    case Target::StickyFolder: {
        // Writable by the test user, but root's, so a new file could not keep the owner; in a
        // sticky folder a rename over it is refused as well.
        if (!isRoot())
            f.skip = QStringLiteral("needs a file of another user");
        const QString shared = dir + QStringLiteral("/gemeinsam");
        makeFolder(shared, kind == Target::StickyFolder ? 01777 : 0777);
        f.saveName = f.target = shared + QStringLiteral("/brief.txt");
        putFile(f.target, kOldBytes, 0666);
        f.inPlace = true;
        break;
    }
    case Target::LongName:
    case Target::LongNameHardLink:
        f.saveName = f.target = dir + u'/' + QString(NAME_MAX - 4, u'l') + QStringLiteral(".txt");
        putFile(f.target, kOldBytes, 0644);
        if (kind == Target::LongNameHardLink) {
            f.twin = dir + QStringLiteral("/zwilling.txt");
            QVERIFY(::link(QFile::encodeName(f.target), QFile::encodeName(f.twin)) == 0);
            f.inPlace = true;
        }
        break;
    case Target::LongPath: {
        // The file's path just fits; the path of a temporary file beside it would not.
        QString deep = dir;
        const QString step = u'/' + QString(200, u'o');
        while (deep.size() + step.size() + 12 < PATH_MAX)
            deep += step;
        deep += u'/' + QString(PATH_MAX - 12 - deep.size() - 1, u'p');
        QVERIFY(QDir().mkpath(deep));
        f.saveName = f.target = deep + QStringLiteral("/brief.txt");
        QVERIFY(f.target.size() == PATH_MAX - 2);
        putFile(f.target, kOldBytes, 0644);
        break;
    }
    case Target::Attributes:
    case Target::RootOnlyAttribute:
        putFile(f.target, kOldBytes, 0640);
        giveToTestUser(f.target);
        // A folder the test user may write, so that a new file could take the old one's place.
        giveToTestUser(dir);
        f.skip = runTool(QStringLiteral("setfacl"),
                         {QStringLiteral("-m"), QStringLiteral("u:root:rw,g:root:r"), f.target});
        if (f.skip.isEmpty())
            f.skip = runTool(QStringLiteral("setfattr"),
                             {QStringLiteral("-n"), QStringLiteral("user.quillora.herkunft"),
                              QStringLiteral("-v"), QStringLiteral("Archiv"), f.target});
        if (kind == Target::RootOnlyAttribute) {
            // Only root may set a security attribute, so a new file could not get it.
            if (!isRoot())
                f.skip = QStringLiteral("only root can set a security attribute");
            if (f.skip.isEmpty())
                f.skip = runTool(QStringLiteral("setfattr"),
                                 {QStringLiteral("-n"), QStringLiteral("security.quillora"),
                                  QStringLiteral("-v"), QStringLiteral("geprueft"), f.target});
            f.inPlace = true;
        }
        break;
    case Target::FolderDefaultAcl:
        // A new file in the folder gets the folder's default ACL; the saved file had none.
        putFile(f.target, kOldBytes, 0644);
        f.skip = runTool(QStringLiteral("setfacl"), {QStringLiteral("-d"), QStringLiteral("-m"),
                                                     QStringLiteral("u:root:rwx"), dir});
        break;
    case Target::InodeFlag:
        putFile(f.target, kOldBytes, 0644);
        f.skip = runTool(QStringLiteral("chattr"), {QStringLiteral("+d"), f.target});
        break;
    case Target::LockedElsewhere:
        putFile(f.target, kOldBytes, 0644);
        f.holder = std::make_shared<QFile>(f.target);
        QVERIFY(f.holder->open(QIODevice::ReadOnly));
        QVERIFY(::flock(f.holder->handle(), LOCK_EX) == 0);
        break;
    }
}

void TextFileIOTest::saveTargets_data()
{
    QTest::addColumn<Target>("kind");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("errnum"); // 0 when the save succeeds
    QTest::addColumn<int>("type");   // of the target afterwards; 0 when there is none
    QTest::addColumn<int>("mode");   // -1 for a new file's mode

    // clang-format off
    QTest::newRow("new file") << Target::NewFile << false << 0 << int(S_IFREG) << -1;
    QTest::newRow("file 0644") << Target::File0644 << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("file 0600") << Target::File0600 << false << 0 << int(S_IFREG) << 0600;
    QTest::newRow("another user's file") << Target::OtherUsersFile << false << 0 << int(S_IFREG) << 0640;
    QTest::newRow("symbolic link") << Target::SymbolicLink << false << 0 << int(S_IFREG) << 0640;
    QTest::newRow("dangling link") << Target::DanglingLink << false << 0 << int(S_IFREG) << -1;
    QTest::newRow("chain of links") << Target::LinkChain << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("loop of links") << Target::LinkLoop << false << ELOOP << 0 << 0;
    QTest::newRow("hard link") << Target::HardLink << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("folder") << Target::Folder << false << EISDIR << int(S_IFDIR) << 0755;
    QTest::newRow("FIFO") << Target::Fifo << false << EINVAL << int(S_IFIFO) << 0644;
    QTest::newRow("device") << Target::Device << false << EINVAL << int(S_IFCHR) << 0644;
    QTest::newRow("read-only file") << Target::ReadOnlyFile << true << EACCES << int(S_IFREG) << 0444;
    QTest::newRow("folder without write permission") << Target::ReadOnlyFolder << true << 0 << int(S_IFREG) << 0644;
    QTest::newRow("folder without write permission, home closed too") << Target::ReadOnlyFolderWithoutHome << true << EACCES << int(S_IFREG) << 0644;
    QTest::newRow("new file in folder without write permission") << Target::NewFileInReadOnlyFolder << true << EACCES << 0 << 0;
    QTest::newRow("missing folder") << Target::MissingFolder << false << ENOENT << 0 << 0;
    QTest::newRow("another user's writable file") << Target::OtherUsersWritableFile << true << 0 << int(S_IFREG) << 0666;
    QTest::newRow("another user's writable file in a sticky folder") << Target::StickyFolder << true << 0 << int(S_IFREG) << 0666;
    QTest::newRow("name as long as allowed") << Target::LongName << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("name as long as allowed, hard link") << Target::LongNameHardLink << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("path as long as allowed") << Target::LongPath << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("ACL and user attribute") << Target::Attributes << false << 0 << int(S_IFREG) << 0660;
    QTest::newRow("ACL and user attribute, own file") << Target::Attributes << true << 0 << int(S_IFREG) << 0660;
    QTest::newRow("folder's default ACL not taken on") << Target::FolderDefaultAcl << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("attribute only root may set") << Target::RootOnlyAttribute << true << 0 << int(S_IFREG) << 0660;
    QTest::newRow("no-dump flag") << Target::InodeFlag << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("locked by another program") << Target::LockedElsewhere << false << EWOULDBLOCK << int(S_IFREG) << 0644;
    // clang-format on
}

void TextFileIOTest::saveTargets()
{
    QFETCH(Target, kind);
    QFETCH(bool, asNobody);
    QFETCH(int, errnum);
    QFETCH(int, type);
    QFETCH(int, mode);

    if (asNobody && isRoot() && !nobodyProblem_.isEmpty())
        QSKIP(qPrintable(nobodyProblem_));
    Fixture f;
    prepare(kind, f);
    if (QTest::currentTestFailed())
        return;
    if (!f.skip.isEmpty())
        QSKIP(qPrintable(f.skip));

    struct stat before {};
    const bool existed = !f.target.isEmpty() && ::lstat(QFile::encodeName(f.target), &before) == 0;
    const QByteArray bytesBefore = existed && S_ISREG(before.st_mode) ? contents(f.target) : "";
    const QStringList attributesBefore = existed ? attributes(f.target) : QStringList();
    QStringList linksBefore;
    for (const QString &link : f.links)
        linksBefore << linkText(link);
    QStringList expectedEntries = entries(folder());

    const Outcome outcome = write(f.saveName, kNewText, asNobody);

    if (errnum == 0) {
        QVERIFY2(outcome.succeeded, qPrintable(outcome.failure));
    } else {
        QVERIFY2(!outcome.succeeded, "save succeeded");
        QCOMPARE(outcome.failure, createMessage(f.saveName, errnum));
    }
    if (!f.target.isEmpty()) {
        struct stat after {};
        const bool exists = ::lstat(QFile::encodeName(f.target), &after) == 0;
        QCOMPARE(exists ? int(after.st_mode & S_IFMT) : 0, type);
        if (exists)
            QCOMPARE(int(after.st_mode & 07777), mode == -1 ? int(newFileMode()) : mode);
        if (exists && S_ISREG(after.st_mode))
            QCOMPARE(contents(f.target), errnum == 0 ? kNewText : bytesBefore);
        if (existed) {
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_gid, before.st_gid);
            QCOMPARE(attributes(f.target), attributesBefore);
        }
        if (existed && f.inPlace)
            QCOMPARE(after.st_ino, before.st_ino);
        if (!f.twin.isEmpty()) {
            struct stat twin {};
            QVERIFY(::lstat(QFile::encodeName(f.twin), &twin) == 0);
            QCOMPARE(twin.st_ino, after.st_ino);
            QCOMPARE(int(twin.st_nlink), 2);
        }
        if (!existed && exists)
            expectedEntries << f.target.mid(folder().size() + 1);
    }
    QStringList linksAfter;
    for (const QString &link : f.links)
        linksAfter << linkText(link);
    QCOMPARE(linksAfter, linksBefore);
    expectedEntries.sort();
    QCOMPARE(entries(folder()), expectedEntries);
}

void TextFileIOTest::fullDisk_data()
{
    QTest::addColumn<bool>("hardLinked"); // saved in place, beside a backup
    QTest::addColumn<int>("beyondFree");  // the new text's size minus the free space

    for (const bool hardLinked : {false, true}) {
        const char *how = hardLinked ? "in place" : "by rename";
        for (const int beyond : {-4096, -1, 0, 1, 4096, 16384, 65536})
            QTest::addRow("%s, free space %+d", how, beyond) << hardLinked << beyond;
    }
}

void TextFileIOTest::fullDisk()
{
    QFETCH(bool, hardLinked);
    QFETCH(int, beyondFree);

    if (!isRoot())
        QSKIP("mounting a small tmpfs of our own needs root");
    const QString disk = folder() + QStringLiteral("/platte");
    makeFolder(disk, 0755);
    if (::mount("tmpfs", QFile::encodeName(disk), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + systemErrorText(errno)));
    const Mount unmountAtEnd(disk);

    const QString path = disk + QStringLiteral("/brief.txt");
    const QByteArray old = kOldBytes.repeated(16384 / kOldBytes.size());
    putFile(path, old, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(disk + "/zwilling.txt")) == 0);
    const QStringList entriesBefore = entries(disk);

    struct statvfs space {};
    QVERIFY(::statvfs(QFile::encodeName(disk), &space) == 0);
    const qsizetype size = qsizetype(space.f_bavail * space.f_frsize) + beyondFree;
    QVERIFY(size > 0);
    const QByteArray line = "Zeile auf einer vollen Platte\r\n";
    const QByteArray text = line.repeated(size / line.size() + 1).left(size);

    const Outcome outcome = writeHere(path, text);

    if (outcome.succeeded) {
        QCOMPARE(contents(path).size(), text.size());
        QVERIFY(contents(path) == text);
    } else {
        QCOMPARE(outcome.failure, createMessage(path, ENOSPC));
        QVERIFY(contents(path) == old);
    }
    QCOMPARE(entries(disk), entriesBefore);
}

void TextFileIOTest::failingWrite_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("named");

    QTest::newRow("by rename") << false << false;
    QTest::newRow("by rename, named temporary file") << false << true;
    QTest::newRow("in place") << true << false;
}

// A write that fails half way through, as a disk that dies or runs full does.
void TextFileIOTest::failingWrite()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);

    const QString path = folder() + QStringLiteral("/brief.txt");
    const QByteArray old = generatedText(64 * 1024, 0);
    putFile(path, old, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    const QStringList entriesBefore = entries(folder());

    const auto child = startSavingChild(path, 4 << 20, 1, named, 1 << 20);
    const QByteArray report = finish(*child);

    const QByteArray expected =
        named ? "0" + QByteArray::number(EFBIG) : "0" + createMessage(path, EFBIG).toUtf8();
    QCOMPARE(report, expected);
    QVERIFY(contents(path) == old);
    QCOMPARE(entries(folder()), entriesBefore);
}

void TextFileIOTest::killDuringSave_data()
{
    QTest::addColumn<bool>("hardLinked"); // saved in place, beside a backup
    QTest::addColumn<bool>("named");

    QTest::newRow("by rename") << false << false;
    QTest::newRow("by rename, named temporary file") << false << true;
    QTest::newRow("in place") << true << false;
}

// The program killed at any moment of a big save: the file holds the old text or the new one,
// or, written in place, the backup beside it holds the old one; nothing piles up.
void TextFileIOTest::killDuringSave()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);

    constexpr int kKills = 24;
    const QString path = folder() + QStringLiteral("/brief.txt");
    const QString twin = folder() + QStringLiteral("/zwilling.txt");
    const QByteArray old = generatedText(20 << 20, 0);
    const QByteArray fresh = generatedText(50 << 20, 1);
    const auto reset = [&] {
        putFile(path, old, 0644); // in place, so a hard link stays one
        for (const QString &backup : backups(folder()))
            QVERIFY(QFile::remove(folder() + u'/' + backup));
    };
    reset();
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(twin)) == 0);

    // One whole save says how long the kills must spread.
    const auto whole = startSavingChild(path, fresh.size(), 1, named);
    QVERIFY(waitUntilSaving(*whole));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(finish(*whole), QByteArray("1"));
    const qint64 saveMicroseconds = clock.nsecsElapsed() / 1000;
    QVERIFY(contents(path) == fresh);

    const unsigned seed = std::random_device{}();
    qInfo("kill moments from seed %u over %lld us", seed, saveMicroseconds);
    std::mt19937 random(seed);
    // One kill at a random moment in each of kKills equal slices of the save, so that even a
    // short stretch of it gets one.
    const qint64 slice = saveMicroseconds * 11 / 10 / kKills;
    std::uniform_int_distribution<qint64> moment(0, slice);
    for (int kill = 0; kill < kKills; ++kill) {
        reset();
        const auto child = startSavingChild(path, fresh.size(), 1, named);
        QVERIFY(waitUntilSaving(*child));
        const qint64 at = kill * slice + moment(random);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        child->kill();
        child->waitForFinished(-1);

        const QByteArray now = contents(path);
        const QStringList backupNames = backups(folder());
        const QString context = QStringLiteral("killed after %1 us").arg(at);
        QVERIFY2(backupNames.size() <= 1, qPrintable(context));
        for (const QString &backup : backupNames)
            QVERIFY2(contents(folder() + u'/' + backup) == old, qPrintable(context));
        if (now != old && now != fresh)
            QVERIFY2(hardLinked && backupNames.size() == 1, qPrintable(context));
        // What one killed save left, the next removes.
        QVERIFY2(temporaryFiles(folder()).size() <= 1, qPrintable(context));
        if (hardLinked) {
            struct stat a {
            }, b{};
            QVERIFY(::stat(QFile::encodeName(path), &a) == 0);
            QVERIFY(::stat(QFile::encodeName(twin), &b) == 0);
            QCOMPARE(a.st_ino, b.st_ino);
        }
    }

    reset();
    const auto last = startSavingChild(path, fresh.size(), 1, named);
    QCOMPARE(finish(*last), QByteArray("1"));
    QVERIFY(contents(path) == fresh);
    QCOMPARE(temporaryFiles(folder()), QStringList());
    QCOMPARE(backups(folder()), QStringList());
}

void TextFileIOTest::concurrentSaves_data()
{
    QTest::addColumn<bool>("hardLinked");

    QTest::newRow("by rename") << false;
    QTest::newRow("in place") << true;
}

// Two instances that save one file at the same time: one text wins whole.
void TextFileIOTest::concurrentSaves()
{
    QFETCH(bool, hardLinked);

    constexpr int kRounds = 8;
    constexpr qsizetype kSize = 8 << 20;
    const QString path = folder() + QStringLiteral("/brief.txt");
    putFile(path, kOldBytes, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    const QStringList entriesBefore = entries(folder());
    const QByteArray first = generatedText(kSize, 1);
    const QByteArray second = generatedText(kSize, 2);

    for (int round = 0; round < kRounds; ++round) {
        const auto a = startSavingChild(path, kSize, 1, false);
        const auto b = startSavingChild(path, kSize, 2, false);
        QCOMPARE(finish(*a), QByteArray("1"));
        QCOMPARE(finish(*b), QByteArray("1"));
        const QByteArray now = contents(path);
        QVERIFY2(now == first || now == second, qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(entries(folder()), entriesBefore);
    }
}

void TextFileIOTest::staleTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("locked");     // by a save still running
    QTest::addColumn<bool>("otherUsers"); // another user's
    QTest::addColumn<bool>("removed");

    // clang-format off
    QTest::newRow("left by a killed save") << ".quillora-save-AbC123" << false << false << true;
    QTest::newRow("of a save still running") << ".quillora-save-XyZ789" << true << false << false;
    QTest::newRow("another user's") << ".quillora-save-nObOdY" << false << true << false;
    QTest::newRow("five letters") << ".quillora-save-abc12" << false << false << false;
    QTest::newRow("seven letters") << ".quillora-save-abc1234" << false << false << false;
    QTest::newRow("not a letter") << ".quillora-save-ab-123" << false << false << false;
    QTest::newRow("other prefix") << ".quillora-sav-abc123" << false << false << false;
    // clang-format on
}

void TextFileIOTest::staleTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, locked);
    QFETCH(bool, otherUsers);
    QFETCH(bool, removed);

    if (otherUsers && !isRoot())
        QSKIP("only root can give a file to another user");
    const QString path = folder() + QStringLiteral("/brief.txt");
    putFile(path, kOldBytes, 0644);
    const QString stale = folder() + u'/' + name;
    putFile(stale, "halb", 0600);
    if (otherUsers)
        QVERIFY(::chown(QFile::encodeName(stale), kNobody, kNogroup) == 0);
    QFile holder(stale);
    if (locked) {
        QVERIFY(holder.open(QIODevice::ReadOnly));
        QVERIFY(::flock(holder.handle(), LOCK_EX) == 0);
    }

    const Outcome outcome = writeHere(path, kNewText);

    QVERIFY2(outcome.succeeded, qPrintable(outcome.failure));
    QCOMPARE(QFile::exists(stale), !removed);
}

void TextFileIOTest::everyByteRoundTrip()
{
    // Every byte but NUL, in the editor's text: it has CR LF breaks only, so the LF (0x0A) and
    // the CR (0x0D) among the bytes stand as CR LF each.
    QByteArray text;
    for (int byte = 0x01; byte <= 0xFF; ++byte)
        text += byte == 0x0A || byte == 0x0D ? QByteArray("\r\n") : QByteArray(1, char(byte));
    QCOMPARE(text.size(), 257);
    const QString path = folder() + QStringLiteral("/alle.txt");

    const Outcome written = writeHere(path, text);
    QVERIFY2(written.succeeded, qPrintable(written.failure));
    QCOMPARE(contents(path), text);

    const Outcome read = readHere(path, std::size_t(text.size()));
    QVERIFY2(read.succeeded, qPrintable(read.failure));
    QCOMPARE(read.text, text);
}

void TextFileIOTest::namesNotInUtf8_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("hardLinked");

    const QByteArray latin1 = "lat1\xE4.txt";
    // clang-format off
    QTest::newRow("typed as it reads") << latin1 << QString::fromUtf8("lat1ä.txt") << false;
    QTest::newRow("by its stand-ins") << latin1 << fileNameFromBytes(latin1) << false;
    QTest::newRow("typed, hard link") << latin1 << QString::fromUtf8("lat1ä.txt") << true;
    QTest::newRow("invalid bytes of no code page") << QByteArray("\xFF\xC0\xAF.txt") << fileNameFromBytes("\xFF\xC0\xAF.txt") << false;
    // clang-format on
}

// Opened and saved under its own bytes, with no second file under a UTF-8 name.
void TextFileIOTest::namesNotInUtf8()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, given);
    QFETCH(bool, hardLinked);

    const QByteArray local = QFile::encodeName(folder()) + '/' + onDisk;
    const int fd = ::open(local, O_CREAT | O_WRONLY | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, kOldBytes.constData(), std::size_t(kOldBytes.size())),
             ssize_t(kOldBytes.size()));
    ::close(fd);
    if (hardLinked)
        QVERIFY(::link(local, QFile::encodeName(folder() + "/zwilling.txt")) == 0);
    const QByteArrayList before = rawEntries(folder());
    const QString path = folder() + u'/' + given;

    const Outcome read = readHere(path, 1000);
    QVERIFY2(read.succeeded, qPrintable(read.failure));
    QCOMPARE(read.text, kOldBytes);
    const Outcome written = writeHere(path, kNewText);
    QVERIFY2(written.succeeded, qPrintable(written.failure));

    QCOMPARE(rawEntries(folder()), before);
    const int in = ::open(local, O_RDONLY);
    QVERIFY(in >= 0);
    QByteArray now(4096, '\0');
    const ssize_t got = ::read(in, now.data(), std::size_t(now.size()));
    ::close(in);
    QCOMPARE(now.left(got), kNewText);
}

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], kChildSwitch) == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TextFileIOTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfileio.moc"
