// Reading and saving text files on a real file system: failures with their exact messages, every
// kind of save target, a disk that runs full, and every byte through a round trip.
//
// Rows marked slow (the saves of 50 MB killed at random moments, minutes on a busy machine) run
// only when the environment has QUILLORA_SLOW_ROWS=1 (or QUILLORA_ALL_ROWS=1); otherwise they
// are skipped, saying so.
#include "platform/app/Failures.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/LocalFileNames.h"
#include "platform/files/MemoryLimits.h"
#include "platform/files/SafeFileSave.h"
#include "platform/files/SaveBuffers.h"
#include "platform/files/TextFileIO.h"
#include "support/LeftoverNames.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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

// The Windows-1252 byte of a character, from the code page's table: 0x80 to 0x9F hold the
// typographic characters (the five the code page leaves out as their C1 controls), every other
// byte is the Latin-1 character of its number. '?' for what the code page has not.
char windows1252Byte(char16_t c)
{
    static constexpr char16_t k80To9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (k80To9F[i] == c)
            return char(0x80 + i);
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? char(c) : '?';
}

// The text read, as the Windows-1252 bytes with CR LF breaks that saving it would give.
std::string readTextFile(const QString &path, std::size_t maxLength)
{
    const QString text = readEditorText(path, maxLength);
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        if (c == u'\n')
            bytes += "\r\n";
        else
            bytes += windows1252Byte(c.unicode());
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

// Bytes at hand for a save, in one piece.
class FixedBytes final : public SaveBytes {
public:
    explicit FixedBytes(const QByteArray &bytes)
        : bytes_(bytes.constData(), std::size_t(bytes.size()))
    {
    }
    std::size_t sizeBound() const override { return std::size_t(bytes_.size()); }
    std::string_view next() override { return std::exchange(bytes_, {}); }

private:
    std::string_view bytes_;
};

// Where fromLeftover, the text counts as the one the user took from the copy an interrupted save
// left, as it is found now.
Outcome writeHere(const QString &path, const QByteArray &text, bool fromLeftover = false)
{
    Outcome outcome;
    try {
        SaveChecks checks;
        if (fromLeftover)
            interruptedSaveBackupOf(path, &checks.chosenLeftover);
        FixedBytes bytes(text);
        writeTextFile(path, bytes, &checks);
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

// Exactly size bytes of lines that each say their number, so that a part out of place, lost or
// put twice shows.
QByteArray numberedText(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 32);
    for (int line = 0; text.size() < size; ++line)
        text += "Zeile " + QByteArray::number(line) + "\r\n";
    text.truncate(size);
    return text;
}

// Kilobytes of the process's field of /proc/self/status, such as "VmRSS" or "VmHWM".
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child's side of a big save: argv is switch, "save", path, size, seed, "unnamed" or
// "named", the largest file size the child may write (0 for no limit) and, where "peak"
// follows, a report of how many bytes the resident memory rose above its size before the save
// at most. It says "ready" just before it saves, so that a kill lands inside the save.
int runSavingChild(char **argv)
{
    const QString path = QFile::decodeName(argv[3]);
    const QByteArray text = generatedText(std::stoll(argv[4]), std::stoi(argv[5]));
    const bool named = std::strcmp(argv[6], "named") == 0;
    if (const long long limit = std::stoll(argv[7]); limit > 0) {
        // A write beyond the limit then fails half way, as on a failing disk; the save itself
        // makes that EFBIG instead of SIGXFSZ.
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return 2;
    }
    const bool peak = argv[8] && std::strcmp(argv[8], "peak") == 0;
    if (peak) {
        // The peak starts anew from the present size.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 2;
    }
    const qint64 before = statusKilobytes("VmRSS");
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
    if (peak && report == "1")
        report += QByteArray::number((statusKilobytes("VmHWM") - before) * 1024);
    std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
    return 0;
}

// Where strace gives the child SIGUSR1 at a chosen call, it says "paused" and waits for a byte
// from its parent, which meanwhile changes the file.
void pauseForTheParent(int)
{
    constexpr char kPaused[] = "paused\n";
    [[maybe_unused]] const ssize_t said = ::write(STDOUT_FILENO, kPaused, sizeof kPaused - 1);
    char go = 0;
    while (::read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
    }
}

// The child's side of a save during which another program changes the file: argv is switch,
// "changed", path, size and "yes" or "no", the answer to the question whether to save over the
// change. It says "ready" just before it saves, "paused" where strace gives it SIGUSR1, and at
// the end how the save ended and how often it asked.
int runChangedSaveChild(char **argv)
{
    struct sigaction pause = {};
    pause.sa_handler = pauseForTheParent;
    pause.sa_flags = SA_RESTART;
    if (::sigaction(SIGUSR1, &pause, nullptr) != 0)
        return 2;
    const std::string path = argv[3];
    const QByteArray text = generatedText(std::stoll(argv[4]), 1);
    const bool yes = std::strcmp(argv[5], "yes") == 0;
    SaveChecks checks;
    checks.expected = FileIdentity::current(path);
    int asked = 0;
    checks.overwriteChanged = [&] {
        ++asked;
        return yes;
    };
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QByteArray report;
    try {
        saveFileSafely(path, std::string_view(text.constData(), std::size_t(text.size())),
                       TemporaryNaming::UnnamedWherePossible, checks);
        report = "saved";
    } catch (const SaveDeclined &) {
        report = "declined";
    } catch (const std::system_error &failure) {
        report = "failed " + QByteArray::number(failure.code().value());
    }
    report += ", asked " + QByteArray::number(asked);
    std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
    return 0;
}

// The process's present size of the kind ("VmSize", "VmData") in bytes.
rlim_t presentSize(const char *kind)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(QByteArray(kind) + ':'))
            return line.mid(int(std::strlen(kind)) + 1)
                       .trimmed()
                       .split(' ')
                       .value(0)
                       .toULongLong() *
                   1024;
    return 0;
}

// A limit such as "as:268435456": the address space (or "data") may grow by that many bytes.
bool setMemoryLimit(const char *limit)
{
    const QByteArrayList parts = QByteArray(limit).split(':');
    const bool addressSpace = parts.value(0) == "as";
    const rlim_t room = parts.value(1).toULongLong();
    const rlim_t total = presentSize(addressSpace ? "VmSize" : "VmData") + room;
    const rlimit bound{total, total};
    return ::setrlimit(addressSpace ? RLIMIT_AS : RLIMIT_DATA, &bound) == 0;
}

// The child's side: argv is switch, "read" or "write", path, maxLength or hex text, and for a
// read a memory limit (setMemoryLimit) or "-", for a write "chosen" where the text is the one
// taken from an interrupted save's copy, or "-".
int runChild(char **argv)
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(argv[2], "save") == 0)
        return runSavingChild(argv);
    if (std::strcmp(argv[2], "changed") == 0)
        return runChangedSaveChild(argv);
    if (std::strcmp(argv[2], "backup") == 0) {
        const QByteArray report =
            "1" + interruptedSaveBackupOf(QFile::decodeName(argv[3])).toUtf8();
        std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
        return 0;
    }
    const bool reading = std::strcmp(argv[2], "read") == 0;
    if (reading && argv[5] && std::strcmp(argv[5], "-") != 0 && !setMemoryLimit(argv[5]))
        return 2;
    const QString path = QFile::decodeName(argv[3]);
    const Outcome outcome = std::strcmp(argv[2], "read") == 0
                                ? readHere(path, std::stoull(argv[4]))
                                : writeHere(path, QByteArray::fromHex(argv[4]),
                                            argv[5] && std::strcmp(argv[5], "chosen") == 0);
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

// Where an in-place save keeps the old text of folder/brief.txt while it writes: beside the
// file, or in the private folder under the test's home (heim) when the file's folder is closed.
constexpr char kStateFolder[] = "heim/.local/state/quillora";

QStringList backups(const QString &folder)
{
    QStringList names;
    for (const QString &name : leftovers(folder, QStringLiteral(".brief.txt.")))
        if (name.endsWith(QLatin1String(".quillora-backup")))
            names << name;
    for (const QString &name : leftovers(folder, QStringLiteral("brief.txt.")))
        if (name.startsWith(QLatin1String(kStateFolder) + u'/') &&
            name.endsWith(QLatin1String(".quillora-backup")))
            names << name;
    return names;
}

// The backup's path for the file at path, named name, when it goes to the private folder.
QString stateBackupPath(const QString &caseFolder, const QString &path, const QString &name)
{
    return caseFolder + u'/' + QLatin1String(kStateFolder) + u'/' +
           stateBackupName(name, backupTie(path));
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

// Stands for the errno column's reason when the name is no regular file.
constexpr int kNotRegular = -1;

QString createMessage(const QString &absolutePath, int errnum)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
        .arg(absolutePath, errnum == kNotRegular
                               ? QStringLiteral("Der Name bezeichnet keine gewöhnliche Datei")
                               : systemErrorText(errnum));
}

// Sparse: a file of holes, as long as its content says in decimal; LinkToZero: a symbolic link
// to the device that reads zeros without end; Socket: a local socket bound to the name.
enum class Entry { None, File, Folder, Fifo, Sparse, LinkToZero, Socket };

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
    ReadOnlyFolderStateHomeSet,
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
    HardLinkBesideOtherBackups,
    HardLinkBesideForeignBackupName,
};

// One save target as built in the case folder.
struct Fixture {
    QString saveName;              // given to writeTextFile
    QString target;                // the file that gets the text; empty when there is none
    QStringList links;             // must still be symbolic links afterwards
    QString twin;                  // another hard link of the target
    QString skip;                  // why this machine cannot build the case
    bool inPlace = false;          // the file keeps its inode
    QStringList newFolders;        // that the save makes and leaves, relative to the case folder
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
    std::optional<QByteArray> originalStateHome_;
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QTemporaryDir> binaryFolder_;
    QString childBinary_;
    QString nobodyProblem_;

    QString folder() const { return scratch_->path(); }
    // Where a backup goes when the file's own folder is closed to us.
    QString home() const { return folder() + QStringLiteral("/heim"); }
    void prepareNobody();
    Outcome read(const QString &path, std::size_t maxLength, bool asNobody,
                 const QString &memoryLimit = {});
    Outcome write(const QString &path, const QByteArray &text, bool asNobody,
                  bool fromLeftover = false);
    Outcome runAsNobody(const QStringList &arguments);
    Outcome runSave(const QString &path, qsizetype size, int seed, bool named, qint64 sizeLimit,
                    bool asNobody, const QString &inject = {}, bool reportPeak = false);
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
    void backupWithoutRoomBeside_data();
    void backupWithoutRoomBeside();
    void failingWrite_data();
    void failingWrite();
    void killDuringSave_data();
    void killDuringSave();
    void failingPiece_data();
    void failingPiece();
    void handedOverBuffers_data();
    void handedOverBuffers();
    void concurrentSaves_data();
    void concurrentSaves();
    void interruptedInPlaceSave_data();
    void interruptedInPlaceSave();
    void changedDuringTheSave_data();
    void changedDuringTheSave();
    void leftoverBelongsToItsFile_data();
    void leftoverBelongsToItsFile();
    void syncOrder_data();
    void syncOrder();
    void saveMemory_data();
    void saveMemory();
    void fileIdentity_data();
    void fileIdentity();
    void cgroupMemoryRoom_data();
    void cgroupMemoryRoom();
    void messageUnderEnglishLocale();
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
    if (qEnvironmentVariableIsSet("XDG_STATE_HOME"))
        originalStateHome_ = qgetenv("XDG_STATE_HOME");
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
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(QDir::setCurrent(folder()));
}

void TextFileIOTest::cleanup()
{
    QDir::setCurrent(originalFolder_);
    qputenv("HOME", originalHome_);
    if (originalStateHome_)
        qputenv("XDG_STATE_HOME", *originalStateHome_);
    else
        qunsetenv("XDG_STATE_HOME");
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

// A child of this program (see runChild) started as program with arguments.
Outcome
runChildProcess(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    Outcome outcome;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        outcome.failure = QStringLiteral("child failed: ") + child.errorString() + u' ' +
                          QString::number(child.exitCode()) + u' ' +
                          QString::fromLocal8Bit(child.readAllStandardError());
        return outcome;
    }
    QByteArray report = child.readAllStandardOutput();
    if (report.startsWith("ready\n"))
        report = report.mid(6);
    outcome.succeeded = report.startsWith('1');
    if (outcome.succeeded)
        outcome.text = report.mid(1);
    else
        outcome.failure = QString::fromUtf8(report.mid(1));
    return outcome;
}

Outcome
runChildHere(const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runChildProcess(QCoreApplication::applicationFilePath(),
                           QStringList{QString::fromLatin1(kChildSwitch)} + arguments, environment);
}

Outcome TextFileIOTest::runAsNobody(const QStringList &arguments)
{
    return runChildProcess(QStringLiteral("setpriv"),
                           QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                       QStringLiteral("--regid=%1").arg(kNogroup),
                                       QStringLiteral("--clear-groups"), childBinary_,
                                       QString::fromLatin1(kChildSwitch)} +
                               arguments);
}

// A save by a child (runSavingChild), as nobody under root where asNobody, and where inject is
// given under strace with those faults (-e inject= values, separated by spaces), so that it is
// killed at a chosen system call or calls fail. Where reportPeak, the child's text is its peak
// memory growth.
Outcome TextFileIOTest::runSave(const QString &path, qsizetype size, int seed, bool named,
                                qint64 sizeLimit, bool asNobody, const QString &inject,
                                bool reportPeak)
{
    const bool nobody = asNobody && isRoot();
    QStringList command{nobody ? childBinary_ : QCoreApplication::applicationFilePath(),
                        QString::fromLatin1(kChildSwitch),
                        QStringLiteral("save"),
                        path,
                        QString::number(size),
                        QString::number(seed),
                        named ? QStringLiteral("named") : QStringLiteral("unnamed"),
                        QString::number(sizeLimit)};
    if (reportPeak)
        command << QStringLiteral("peak");
    if (!inject.isEmpty()) {
        QStringList tracer{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
                           QStringLiteral("-o"), QStringLiteral("/dev/null")};
        for (const QString &fault : inject.split(u' '))
            tracer << QStringLiteral("-e") << QStringLiteral("inject=") + fault;
        command = tracer + command;
    }
    if (nobody)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                              QStringLiteral("--regid=%1").arg(kNogroup),
                              QStringLiteral("--clear-groups")} +
                  command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The leak check refuses to run under a tracer.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    return runChildProcess(command.takeFirst(), command, environment);
}

Outcome TextFileIOTest::read(const QString &path, std::size_t maxLength, bool asNobody,
                             const QString &memoryLimit)
{
    const QStringList arguments{QStringLiteral("read"), path, QString::number(maxLength),
                                memoryLimit.isEmpty() ? QStringLiteral("-") : memoryLimit};
    if (asNobody && isRoot())
        return runAsNobody(arguments);
    if (!memoryLimit.isEmpty())
        return runChildHere(arguments);
    return readHere(path, maxLength);
}

Outcome TextFileIOTest::write(const QString &path, const QByteArray &text, bool asNobody,
                              bool fromLeftover)
{
    if (asNobody && isRoot())
        return runAsNobody({QStringLiteral("write"), path, QString::fromLatin1(text.toHex()),
                            fromLeftover ? QStringLiteral("chosen") : QStringLiteral("-")});
    return writeHere(path, text, fromLeftover);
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
    QTest::addColumn<QString>("memoryLimit"); // read in a child so limited; see setMemoryLimit

    const QString nul = QStringLiteral("Die Datei enthält Nullzeichen und ist keine Textdatei");
    const QString tooLarge = QStringLiteral("Die Datei ist zu groß");
    const auto row = [](const char *tag, const char *name, const char *shown, Entry entry,
                        const QByteArray &content, int mode, bool asNobody, qulonglong maxLength,
                        const QString &reason, const QByteArray &text,
                        const char *memoryLimit = "") {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(shown) << entry
                           << content << mode << asNobody << maxLength << reason << text
                           << QString::fromLatin1(memoryLimit);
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
    row("socket refused unread", "sockel", "sockel", Entry::Socket, {}, 0, false, 1000, notRegular, {});
    row("device refused unread", "/dev/zero", "/dev/zero", Entry::None, {}, 0, false, 1u << 31, notRegular, {});
    row("link to a device refused unread", "null.txt", "null.txt", Entry::LinkToZero, {}, 0, false, 1u << 31, notRegular, {});
    // 2 GB and more is refused by the size the system reports, before anything is read.
    row("2 GB refused by its size", "gross.txt", "gross.txt", Entry::Sparse, "2147483648", 0644, false, 2147483632, tooLarge, {});
    row("NUL first in a big file stops the read", "leer.txt", "leer.txt", Entry::Sparse, "200000000", 0644, false, 2147483632, nul, {});
    // Files in /proc report no size: they are read to their end, or until the limit is passed.
    row("file without a size read to its end", "/proc/version", "/proc/version", Entry::None, {}, 0, false, 1000, {}, kAsTheSystemGivesIt);
    row("file without a size past the limit", "/proc/version", "/proc/version", Entry::None, {}, 0, false, 5, tooLarge, {});
    // The memory check sees the limits of the process, not only the system's free memory: 64 MB
    // of text need more than 256 MB more of address space or data, so the file is refused unread.
    row("address space limit too small", "gross.txt", "gross.txt", Entry::Sparse, "67108864", 0644, false, 2147483632, systemErrorText(ENOMEM), {}, "as:268435456");
    row("data limit too small", "gross.txt", "gross.txt", Entry::Sparse, "67108864", 0644, false, 2147483632, systemErrorText(ENOMEM), {}, "data:268435456");
    row("address space limit with room", "brief.txt", "brief.txt", Entry::File, "a\nb\n", 0644, false, 1000, {}, "a\r\nb\r\n", "as:268435456");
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
    QFETCH(QString, memoryLimit);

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
    case Entry::Socket: {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray local = QFile::encodeName(path);
        QVERIFY(std::size_t(local.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, local.constData(), std::size_t(local.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        const bool bound =
            ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(socket);
        QVERIFY(bound);
        break;
    }
    }
    if (text == kAsTheSystemGivesIt)
        text = contents(name).replace("\n", "\r\n");

    const Outcome outcome = read(name, maxLength, asNobody, memoryLimit);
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
    case Target::ReadOnlyFolderStateHomeSet:
    case Target::NewFileInReadOnlyFolder:
        makeFolder(dir + QStringLiteral("/nurlesen"), 0755);
        f.saveName = f.target = dir + QStringLiteral("/nurlesen/brief.txt");
        if (kind != Target::NewFileInReadOnlyFolder) {
            putFile(f.target, kOldBytes, 0644);
            giveToTestUser(f.target);
            f.inPlace = true;
        }
        // The backup then goes to our private folder under the home folder, unless that is
        // closed as well.
        if (kind == Target::ReadOnlyFolderWithoutHome)
            QVERIFY(::chmod(QFile::encodeName(home()), 0500) == 0);
        if (kind == Target::ReadOnlyFolder)
            f.newFolders = {QStringLiteral("heim/.local"), QStringLiteral("heim/.local/state"),
                            QString::fromLatin1(kStateFolder)};
        if (kind == Target::ReadOnlyFolderStateHomeSet) {
            // The user's choice of place, in the home folder closed to everyone else.
            QVERIFY(qputenv("XDG_STATE_HOME", QFile::encodeName(home() + "/zustand")));
            f.newFolders = {QStringLiteral("heim/zustand"),
                            QStringLiteral("heim/zustand/quillora")};
        }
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
    case Target::HardLinkBesideOtherBackups:
        // What other editors keep beside a file is theirs: never taken, numbered past or removed.
        putFile(f.target, kOldBytes, 0644);
        f.twin = dir + QStringLiteral("/zwilling.txt");
        QVERIFY(::link(QFile::encodeName(f.target), QFile::encodeName(f.twin)) == 0);
        putFile(dir + QStringLiteral("/brief.txt~"), "eigene Sicherung", 0644);
        putFile(dir + QStringLiteral("/brief.txt.~1~"), "noch eine", 0644);
        f.inPlace = true;
        break;
    case Target::HardLinkBesideForeignBackupName:
        // Another user's file under our backup's name, in a folder that user may write, holds
        // no text of ours: it stays, and the backup goes to our private folder.
        if (!isRoot())
            f.skip = QStringLiteral("only root can give a file to another user");
        putFile(f.target, kOldBytes, 0644);
        f.twin = dir + QStringLiteral("/zwilling.txt");
        QVERIFY(::link(QFile::encodeName(f.target), QFile::encodeName(f.twin)) == 0);
        putFile(dir + u'/' + besideBackupName(QStringLiteral("brief.txt"), backupTie(f.target)),
                "untergeschoben", 0644);
        giveToTestUser(dir + u'/' +
                       besideBackupName(QStringLiteral("brief.txt"), backupTie(f.target)));
        f.newFolders = {QStringLiteral("heim/.local"), QStringLiteral("heim/.local/state"),
                        QString::fromLatin1(kStateFolder)};
        f.inPlace = true;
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
    QTest::newRow("FIFO") << Target::Fifo << false << kNotRegular << int(S_IFIFO) << 0644;
    QTest::newRow("device") << Target::Device << false << kNotRegular << int(S_IFCHR) << 0644;
    QTest::newRow("read-only file") << Target::ReadOnlyFile << true << EACCES << int(S_IFREG) << 0444;
    // Root may write any file, but a mode without any write bit says the file stays as it is.
    QTest::newRow("read-only file, whoever saves") << Target::ReadOnlyFile << false << EACCES << int(S_IFREG) << 0444;
    QTest::newRow("hard link beside another user's file under our backup's name") << Target::HardLinkBesideForeignBackupName << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("hard link beside other editors' backups") << Target::HardLinkBesideOtherBackups << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("folder without write permission") << Target::ReadOnlyFolder << true << 0 << int(S_IFREG) << 0644;
    QTest::newRow("folder without write permission, XDG_STATE_HOME set") << Target::ReadOnlyFolderStateHomeSet << true << 0 << int(S_IFREG) << 0644;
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

    struct stat before = {};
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
        struct stat after = {};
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
            struct stat twin = {};
            QVERIFY(::lstat(QFile::encodeName(f.twin), &twin) == 0);
            QCOMPARE(twin.st_ino, after.st_ino);
            QCOMPARE(int(twin.st_nlink), 2);
        }
        if (!existed && exists)
            expectedEntries << f.target.mid(folder().size() + 1);
    }
    // Folders the save made for its backup are the user's alone.
    for (const QString &made : f.newFolders) {
        struct stat status = {};
        QVERIFY2(::stat(QFile::encodeName(folder() + u'/' + made), &status) == 0, qPrintable(made));
        QCOMPARE(int(status.st_mode & 07777), 0700);
        QCOMPARE(status.st_uid, asNobody && isRoot() ? kNobody : ::geteuid());
        expectedEntries << made;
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

    struct statvfs space = {};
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

void TextFileIOTest::backupWithoutRoomBeside_data()
{
    QTest::addColumn<int>("newSize");

    QTest::newRow("same size") << 16384;
    QTest::newRow("shorter") << 6000;
}

// A file saved in place whose folder has no room for the old text's copy: the copy goes to our
// own folder, as where the folder refuses it, and the new text fits in the file's own blocks.
void TextFileIOTest::backupWithoutRoomBeside()
{
    QFETCH(int, newSize);

    if (!isRoot())
        QSKIP("mounting a small tmpfs of our own needs root");
    const QString disk = folder() + QStringLiteral("/platte");
    makeFolder(disk, 0755);
    if (::mount("tmpfs", QFile::encodeName(disk), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + systemErrorText(errno)));
    const Mount unmountAtEnd(disk);

    const QString path = disk + QStringLiteral("/brief.txt");
    putFile(path, kOldBytes.repeated(16384 / kOldBytes.size() + 1).left(16384), 0644);
    QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(disk + "/zwilling.txt")) == 0);
    // All but 4 KB taken, so that a copy of the 16 KB cannot be made beside the file.
    struct statvfs space = {};
    QVERIFY(::statvfs(QFile::encodeName(disk), &space) == 0);
    const qsizetype free = qsizetype(space.f_bavail * space.f_frsize);
    putFile(disk + QStringLiteral("/fueller"), QByteArray(free - 4096, 'f'), 0644);
    const QStringList entriesBefore = entries(disk);
    const QByteArray line = "neue Zeile\r\n";
    const QByteArray text = line.repeated(newSize / line.size() + 1).left(newSize);

    const Outcome outcome = writeHere(path, text);

    QVERIFY2(outcome.succeeded, qPrintable(outcome.failure));
    QVERIFY(contents(path) == text);
    QVERIFY(contents(disk + QStringLiteral("/zwilling.txt")) == text);
    QCOMPARE(entries(disk), entriesBefore);
    QCOMPARE(backups(folder()), QStringList());
}

namespace {

// The ways a save goes, for the tests of faults during a save: a new file renamed over the old
// one, unnamed until then or named from the start, or the old file written in place.
void addSaveWayRows(bool slow)
{
    QTest::addColumn<bool>("hardLinked"); // saved in place, beside a backup
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("slow");

    QTest::newRow("by rename") << false << false << slow;
    QTest::newRow("by rename, named temporary file") << false << true << slow;
    QTest::newRow("in place") << true << false << slow;
}

bool slowRowsWanted()
{
    return qgetenv("QUILLORA_SLOW_ROWS") == "1" || qgetenv("QUILLORA_ALL_ROWS") == "1";
}

} // namespace

void TextFileIOTest::failingWrite_data()
{
    addSaveWayRows(false);
}

// A write that fails half way through, as a disk that dies or runs full does.
void TextFileIOTest::failingWrite()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);
    QFETCH(bool, slow);

    if (slow && !slowRowsWanted())
        QSKIP("a slow row: set QUILLORA_SLOW_ROWS=1 to run it");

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
    addSaveWayRows(true);
}

// The program killed at any moment of a big save: the file holds the old text or the new one,
// or, written in place, the backup beside it holds the old one; nothing piles up.
void TextFileIOTest::killDuringSave()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);
    QFETCH(bool, slow);

    if (slow && !slowRowsWanted())
        QSKIP("a slow row: set QUILLORA_SLOW_ROWS=1 to run it");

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
            struct stat a = {};
            struct stat b = {};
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

namespace {

// Pieces of generatedText, the one numbered failAt throwing EIO instead (-1: none does).
class FailingPieces final : public SaveBytes {
public:
    FailingPieces(const QByteArray &text, qsizetype pieceSize, int failAt)
        : text_(text), pieceSize_(pieceSize), failAt_(failAt)
    {
    }
    std::size_t sizeBound() const override { return std::size_t(text_.size()); }
    std::string_view next() override
    {
        if (given_ == failAt_)
            throw std::system_error(EIO, std::generic_category());
        const qsizetype from = qsizetype(given_++) * pieceSize_;
        const qsizetype size = std::clamp<qsizetype>(text_.size() - from, 0, pieceSize_);
        return std::string_view(text_.constData() + from, std::size_t(size));
    }

private:
    const QByteArray &text_;
    qsizetype pieceSize_;
    int failAt_;
    int given_ = 0;
};

} // namespace

void TextFileIOTest::failingPiece_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLinked"); // saved in place, beside a backup
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("oldSize");

    // clang-format off
    QTest::newRow("new file, first piece") << false << false << false << 0 << 65536;
    QTest::newRow("new file, third piece") << false << false << false << 2 << 65536;
    QTest::newRow("by rename, first piece") << true << false << false << 0 << 65536;
    QTest::newRow("by rename, third piece") << true << false << false << 2 << 65536;
    QTest::newRow("by rename, named temporary file, third piece") << true << false << true << 2 << 65536;
    QTest::newRow("in place, first piece") << true << true << false << 0 << 65536;
    QTest::newRow("in place, third piece") << true << true << false << 2 << 65536;
    QTest::newRow("in place, last piece") << true << true << false << 4 << 65536;
    // The old text put back from a backup copied in several steps, the last not a whole block.
    QTest::newRow("in place, megabytes ending in a part block, third piece") << true << true << false << 2 << (9 << 20) + 1234;
    // clang-format on
}

// The bytes of a save come piece by piece; when one cannot be had, the file stays as it was,
// nothing is left beside it, and the failure is said.
void TextFileIOTest::failingPiece()
{
    QFETCH(bool, existing);
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);
    QFETCH(int, failAt);
    QFETCH(int, oldSize);

    const QString path = folder() + QStringLiteral("/brief.txt");
    const QByteArray old = numberedText(oldSize);
    if (existing)
        putFile(path, old, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    const QStringList entriesBefore = entries(folder());
    const QByteArray fresh = generatedText(4 * 64 * 1024, 1);
    FailingPieces pieces(fresh, 64 * 1024, failAt);

    QString failure;
    if (named) {
        try {
            saveFileSafely(QFile::encodeName(path).toStdString(), pieces, TemporaryNaming::Named);
        } catch (const std::system_error &error) {
            failure = systemErrorText(error.code().value());
        }
        QCOMPARE(failure, systemErrorText(EIO));
    } else {
        try {
            writeTextFile(path, pieces);
        } catch (const FileCreateFailure &error) {
            failure = QString::fromStdString(error.message());
        }
        QCOMPARE(failure, createMessage(path, EIO));
    }
    if (existing)
        QVERIFY(contents(path) == old);
    QCOMPARE(entries(folder()), entriesBefore);
}

void TextFileIOTest::handedOverBuffers_data()
{
    QTest::addColumn<int>("buffers");
    QTest::addColumn<int>("abandonAfter"); // buffers filled before the maker gives up; -1 never

    QTest::newRow("one buffer, back and forth") << 1 << -1;
    QTest::newRow("two buffers") << 2 << -1;
    QTest::newRow("two buffers, the maker gives up") << 2 << 3;
}

// The bytes made on one thread and written on another through reused buffers: the file gets
// them all in order; a maker that gives up leaves the old file and says so.
void TextFileIOTest::handedOverBuffers()
{
    QFETCH(int, buffers);
    QFETCH(int, abandonAfter);

    const QString path = folder() + QStringLiteral("/brief.txt");
    const QByteArray old = generatedText(64 * 1024, 0);
    putFile(path, old, 0644);
    const QByteArray fresh = generatedText(10 * 4096 + 64, 1);
    SaveBuffers handover(std::size_t(fresh.size()), buffers, 4096);
    QString failure;
    std::thread writer([&] {
        try {
            writeTextFile(path, handover);
        } catch (const FileCreateFailure &error) {
            failure = QString::fromStdString(error.message());
        }
        handover.stopped();
    });
    qsizetype made = 0;
    for (int filled = 0;; ++filled) {
        if (filled == abandonAfter) {
            handover.abandon();
            break;
        }
        char *buffer = handover.emptyBuffer(60'000);
        if (!buffer) {
            handover.abandon();
            writer.join();
            QFAIL(qPrintable(QStringLiteral("no buffer came back: %1").arg(failure)));
        }
        const qsizetype size = std::min<qsizetype>(4096, fresh.size() - made);
        std::memcpy(buffer, fresh.constData() + made, std::size_t(size));
        // What a buffer held before is not written again.
        std::memset(buffer + size, '#', std::size_t(4096 - size));
        handover.fill(buffer, std::size_t(size));
        made += size;
        if (size == 0)
            break;
    }
    writer.join();
    if (abandonAfter < 0) {
        QCOMPARE(failure, QString());
        QVERIFY(contents(path) == fresh);
    } else {
        QCOMPARE(failure, createMessage(path, ECANCELED));
        QVERIFY(contents(path) == old);
    }
    QCOMPARE(temporaryFiles(folder()), QStringList());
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

void TextFileIOTest::interruptedInPlaceSave_data()
{
    QTest::addColumn<Target>("kind");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("keepsUserOut"); // an ACL entry that keeps nobody out
    QTest::addColumn<bool>("lastByRename"); // the second link gone before the last save

    // clang-format off
    QTest::newRow("hard link") << Target::HardLink << false << false << false << false;
    QTest::newRow("hard link, named temporary files") << Target::HardLink << false << true << false << false;
    QTest::newRow("hard link with an ACL keeping a user out") << Target::HardLink << false << false << true << false;
    QTest::newRow("hard link with an ACL keeping a user out, named temporary files") << Target::HardLink << false << true << true << false;
    QTest::newRow("hard link, the last save by rename") << Target::HardLink << false << false << false << true;
    QTest::newRow("folder without write permission") << Target::ReadOnlyFolder << true << false << false << false;
    QTest::newRow("folder without write permission, named temporary files") << Target::ReadOnlyFolder << true << true << false << false;
    // clang-format on
}

// An in-place save killed while it writes the file: the old text waits in a backup that is as
// closed as the file, the program can name it on opening, a failing save keeps it rather than
// copying the damaged file, a good save of another text leaves it, and the good save of the
// text taken from it removes it.
void TextFileIOTest::interruptedInPlaceSave()
{
    QFETCH(Target, kind);
    QFETCH(bool, asNobody);
    QFETCH(bool, named);
    QFETCH(bool, keepsUserOut);
    QFETCH(bool, lastByRename);

    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    if (asNobody && isRoot() && !nobodyProblem_.isEmpty())
        QSKIP(qPrintable(nobodyProblem_));
    Fixture f;
    prepare(kind, f);
    if (QTest::currentTestFailed())
        return;
    const QString fileFolder = f.target.section(u'/', 0, -2);
    if (kind == Target::HardLink)
        putFile(folder() + QStringLiteral("/brief.txt~"), "eigene Sicherung", 0644);
    if (keepsUserOut) {
        const QString skip =
            runTool(QStringLiteral("setfacl"),
                    {QStringLiteral("-m"), QStringLiteral("u:nobody:---"), f.target});
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
    }
    struct stat before = {};
    QVERIFY(::stat(QFile::encodeName(f.target), &before) == 0);
    const QStringList attributesBefore = attributes(f.target);
    const QString backup =
        kind == Target::HardLink
            ? fileFolder + u'/' + besideBackupName(QStringLiteral("brief.txt"), backupTie(f.target))
            : stateBackupPath(folder(), f.target, QStringLiteral("brief.txt"));

    if (named) {
        // Killed at the backup's first byte: the half-made copy is as closed as the file already.
        runSave(f.saveName, 2 << 20, 1, named, 0, asNobody,
                QStringLiteral("pwrite64:signal=SIGKILL:when=1"));
        const QStringList halfMade = temporaryFiles(folder());
        QCOMPARE(halfMade.size(), 1);
        const QString half = folder() + u'/' + halfMade.front();
        struct stat status = {};
        QVERIFY(::stat(QFile::encodeName(half), &status) == 0);
        QCOMPARE(status.st_size, off_t(0));
        QCOMPARE(status.st_uid, before.st_uid);
        QCOMPARE(int(status.st_mode & 07777), int(before.st_mode & 07777));
        QCOMPARE(attributes(half), attributesBefore);
        QCOMPARE(contents(f.target), kOldBytes);
    }
    // Killed at the file's second megabyte: the backup is written in one call, the file 64 KB
    // a call. A half-made copy the kill above left is swept away.
    runSave(f.saveName, 2 << 20, 1, named, 0, asNobody,
            QStringLiteral("pwrite64:signal=SIGKILL:when=18"));
    const QByteArray damaged = contents(f.target);
    QCOMPARE(damaged.size(), 1 << 20);
    QCOMPARE(backups(folder()), QStringList{backup.mid(folder().size() + 1)});
    QCOMPARE(contents(backup), kOldBytes);
    struct stat copy = {};
    QVERIFY(::stat(QFile::encodeName(backup), &copy) == 0);
    QCOMPARE(copy.st_uid, before.st_uid);
    QCOMPARE(copy.st_gid, before.st_gid);
    QCOMPARE(int(copy.st_mode & 07777), int(before.st_mode & 07777));
    QCOMPARE(attributes(backup), attributesBefore);
    QCOMPARE(temporaryFiles(folder()), QStringList());

    const Outcome found = asNobody && isRoot()
                              ? runAsNobody({QStringLiteral("backup"), f.saveName})
                              : Outcome{true, interruptedSaveBackupOf(f.saveName).toUtf8(), {}};
    QVERIFY2(found.succeeded, qPrintable(found.failure));
    QCOMPARE(QString::fromUtf8(found.text), backup);

    const Outcome failed = runSave(f.saveName, 4 << 20, 2, named, 1 << 20, asNobody);
    QVERIFY2(!failed.succeeded, "save succeeded");
    if (!named)
        QCOMPARE(failed.failure, createMessage(f.saveName, EFBIG));
    QCOMPARE(contents(backup), kOldBytes);
    QCOMPARE(contents(f.target), damaged);

    // A good save of a text the user did not take from the copy leaves the copy where the user
    // was told it is.
    if (!lastByRename) {
        const Outcome asItWas = write(f.saveName, "wie es war", asNobody);
        QVERIFY2(asItWas.succeeded, qPrintable(asItWas.failure));
        QCOMPARE(contents(f.target), QByteArray("wie es war"));
        QCOMPARE(backups(folder()), QStringList{backup.mid(folder().size() + 1)});
        QCOMPARE(contents(backup), kOldBytes);
    }

    // The save of the text taken from the copy removes it.
    if (lastByRename)
        QVERIFY(QFile::remove(f.twin));
    const Outcome saved = write(f.saveName, kNewText, asNobody, true);
    QVERIFY2(saved.succeeded, qPrintable(saved.failure));
    QCOMPARE(contents(f.target), kNewText);
    struct stat after = {};
    QVERIFY(::stat(QFile::encodeName(f.target), &after) == 0);
    QCOMPARE(after.st_ino != before.st_ino, lastByRename);
    QCOMPARE(backups(folder()), QStringList());
    QCOMPARE(temporaryFiles(folder()), QStringList());
    if (kind == Target::HardLink)
        QCOMPARE(contents(folder() + QStringLiteral("/brief.txt~")),
                 QByteArray("eigene Sicherung"));
    const Outcome gone = asNobody && isRoot()
                             ? runAsNobody({QStringLiteral("backup"), f.saveName})
                             : Outcome{true, interruptedSaveBackupOf(f.saveName).toUtf8(), {}};
    QCOMPARE(gone.text, QByteArray());
}

void TextFileIOTest::changedDuringTheSave_data()
{
    QTest::addColumn<bool>("inPlace"); // the file has a second hard link
    QTest::addColumn<bool>("yes");     // the answer to saving over the change
    QTest::newRow("by rename, saved over") << false << true;
    QTest::newRow("by rename, kept") << false << false;
    QTest::newRow("in place, saved over") << true << true;
    QTest::newRow("in place, kept") << true << false;
}

// Another program appends a line while a save runs, after the save has locked the file and
// begun: by rename while the new file is being written, in place while the old text is being
// copied. The save looks at the file once more just before it replaces or writes it, asks once,
// and where told so keeps the other program's text, leaving nothing of its own behind.
void TextFileIOTest::changedDuringTheSave()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, yes);

    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    constexpr qsizetype kSize = 4 << 20;
    const QString path = folder() + QStringLiteral("/brief.txt");
    putFile(path, kOldBytes, 0644);
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    // Paused at the tenth write of the new file (of 64), or at the copy of the old text.
    const QString pause = inPlace ? QStringLiteral("pwrite64:signal=SIGUSR1:when=1")
                                  : QStringLiteral("pwrite64:signal=SIGUSR1:when=10");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                 QStringLiteral("/dev/null"), QStringLiteral("-e"),
                 QStringLiteral("inject=") + pause, QCoreApplication::applicationFilePath(),
                 QString::fromLatin1(kChildSwitch), QStringLiteral("changed"), path,
                 QString::number(kSize), yes ? QStringLiteral("yes") : QStringLiteral("no")});
    QByteArray said;
    while (!said.contains("paused\n")) {
        QVERIFY2(child.waitForReadyRead(-1), said.constData());
        said += child.readAllStandardOutput();
    }
    QVERIFY2(said.startsWith("ready\npaused\n"), said.constData());
    {
        QFile other(path);
        QVERIFY(other.open(QIODevice::Append));
        QCOMPARE(other.write("fremd\r\n"), qint64(7));
    }
    child.write("g");
    QVERIFY(child.waitForFinished(-1));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray report = (said + child.readAllStandardOutput()).mid(13);
    QCOMPARE(report, yes ? QByteArray("saved, asked 1") : QByteArray("declined, asked 1"));
    QVERIFY(contents(path) == (yes ? generatedText(kSize, 1) : kOldBytes + "fremd\r\n"));
    QCOMPARE(backups(folder()), QStringList());
    QCOMPARE(temporaryFiles(folder()), QStringList());
}

void TextFileIOTest::leftoverBelongsToItsFile_data()
{
    QTest::addColumn<bool>("inState");   // in our private folder, else beside the file
    QTest::addColumn<QString>("tiedTo"); // what the copy's name ties it to
    QTest::addColumn<QString>("opened"); // the name the file is opened and saved by
    QTest::addColumn<bool>("belongs");

    // clang-format off
    QTest::newRow("beside, the file") << false << "file" << "brief.txt" << true;
    QTest::newRow("beside, the file through its second hard link") << false << "file" << "zwilling.txt" << true;
    QTest::newRow("in the private folder, the file through its second hard link") << true << "file" << "zwilling.txt" << true;
    QTest::newRow("beside, another file") << false << "another file" << "brief.txt" << false;
    QTest::newRow("in the private folder, another file") << true << "another file" << "brief.txt" << false;
    QTest::newRow("beside, the inode again, born at another time") << false << "another birth" << "brief.txt" << false;
    QTest::newRow("in the private folder, the inode again, born at another time") << true << "another birth" << "zwilling.txt" << false;
    QTest::newRow("in the private folder, the file's folder") << true << "folder" << "brief.txt" << false;
    // clang-format on
}

// A copy an interrupted save left belongs to the file it was made of, whichever of its names
// the file is opened by, and never to another file: one that got the name, the inode of a
// removed file, or a folder made anew under an old folder's inode. The copy that belongs is
// offered, and the save of the text taken from it removes it; another stays as it is.
void TextFileIOTest::leftoverBelongsToItsFile()
{
    QFETCH(bool, inState);
    QFETCH(QString, tiedTo);
    QFETCH(QString, opened);
    QFETCH(bool, belongs);

    const QString path = folder() + QStringLiteral("/brief.txt");
    putFile(path, kOldBytes, 0644);
    QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) == 0);
    QString tie;
    if (tiedTo == u"file") {
        tie = backupTie(path);
    } else if (tiedTo == u"another file") {
        const QString gone = folder() + QStringLiteral("/weg.txt");
        putFile(gone, kOldBytes, 0644);
        tie = backupTie(gone);
        QVERIFY(QFile::remove(gone));
    } else if (tiedTo == u"another birth") {
        const QStringList parts = backupTie(path).split(u'-');
        if (parts.size() < 3)
            QSKIP("the file system keeps no birth times");
        tie = parts[0] + u'-' + parts[1] + QStringLiteral("-1.0");
    } else {
        struct stat status = {};
        QVERIFY(::stat(QFile::encodeName(folder()), &status) == 0);
        tie = QStringLiteral("%1-%2")
                  .arg(qulonglong(status.st_dev), 0, 16)
                  .arg(qulonglong(status.st_ino), 0, 16);
    }
    const QString stateFolder = folder() + u'/' + QLatin1String(kStateFolder);
    if (inState) {
        QVERIFY(QDir().mkpath(stateFolder));
        QVERIFY(::chmod(QFile::encodeName(stateFolder), 0700) == 0);
    }
    const QString copy =
        inState ? stateFolder + u'/' + stateBackupName(QStringLiteral("brief.txt"), tie)
                : folder() + u'/' + besideBackupName(QStringLiteral("brief.txt"), tie);
    putFile(copy, "vorher", 0600);

    const QString name = folder() + u'/' + opened;
    FileIdentity identity;
    QCOMPARE(interruptedSaveBackupOf(name, &identity), belongs ? copy : QString());
    QCOMPARE(identity.known, belongs);

    const Outcome saved = writeHere(name, kNewText, true);
    QVERIFY2(saved.succeeded, qPrintable(saved.failure));
    QCOMPARE(contents(path), kNewText);
    QCOMPARE(QFile::exists(copy), !belongs);
    if (!belongs)
        QCOMPARE(contents(copy), QByteArray("vorher"));
    QCOMPARE(temporaryFiles(folder()), QStringList());
}

void TextFileIOTest::syncOrder_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("named");

    QTest::newRow("new file") << false << false << false;
    QTest::newRow("by rename") << true << false << false;
    QTest::newRow("by rename, named temporary file") << true << false << true;
    QTest::newRow("in place") << true << true << false;
}

// The order the disk sees: the new bytes synced before the name leads to them, the folder synced
// after, so that a power cut leaves the old file or the whole new one; in place, the backup
// synced and named before the file's first byte is written, and removed only after the file is
// synced.
void TextFileIOTest::syncOrder()
{
    QFETCH(bool, existing);
    QFETCH(bool, hardLinked);
    QFETCH(bool, named);

    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    const QString path = folder() + QStringLiteral("/brief.txt");
    if (existing)
        putFile(path, kOldBytes, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    const QString log = folder() + QStringLiteral("/heim/strace.log");
    QProcess tracer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    tracer.setProcessEnvironment(environment);
    tracer.start(
        QStringLiteral("strace"),
        {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-o"),
         log, QStringLiteral("-e"),
         QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2,linkat,unlinkat,pwrite64"),
         QCoreApplication::applicationFilePath(), QString::fromLatin1(kChildSwitch),
         QStringLiteral("save"), path, QStringLiteral("65536"), QStringLiteral("1"),
         named ? QStringLiteral("named") : QStringLiteral("unnamed"), QStringLiteral("0")});
    QVERIFY(tracer.waitForFinished(-1));
    QCOMPARE(tracer.exitCode(), 0);
    QVERIFY(tracer.readAllStandardOutput().endsWith("ready\n1"));

    // Each call as what it does to which name: "sync <path>", "name <name>" for a rename or
    // link onto a name, "unlink <name>", "write <path>".
    QStringList calls;
    const QRegularExpression sync(
        QStringLiteral(R"re(^\d+ +f(?:data)?sync\(\d+<([^>]*)>(?:\(deleted\))?\) += 0$)re"));
    const QRegularExpression name(
        QStringLiteral(R"re(^\d+ +(?:rename|renameat2?|linkat)\(.*"([^"]*)"(?:, \w+)?\) += 0$)re"));
    const QRegularExpression unlink(
        QStringLiteral(R"re(^\d+ +unlinkat\(\d+<.*>, "([^"]*)", 0\) += 0$)re"));
    const QRegularExpression written(QStringLiteral(R"re(^\d+ +pwrite64\(\d+<([^>]*)>, )re"));
    for (const QByteArray &line : contents(log).split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (const auto m = sync.match(text); m.hasMatch())
            calls << QStringLiteral("sync ") + m.captured(1);
        else if (const auto m = name.match(text); m.hasMatch())
            calls << QStringLiteral("name ") + m.captured(1);
        else if (const auto m = unlink.match(text); m.hasMatch())
            calls << QStringLiteral("unlink ") + m.captured(1);
        else if (const auto m = written.match(text); m.hasMatch())
            calls << QStringLiteral("write ") + m.captured(1);
    }
    const auto first = [&](const QString &prefix, qsizetype from = 0) {
        for (qsizetype i = from; i < calls.size(); ++i)
            if (calls[i].startsWith(prefix))
                return i;
        return qsizetype(-1);
    };
    const QString folderSync = QStringLiteral("sync ") + folder();
    const QString context = calls.join(QStringLiteral(" | "));
    if (!hardLinked) {
        const qsizetype renamed = first(QStringLiteral("name brief.txt"));
        QVERIFY2(renamed > 0, qPrintable(context));
        // The new file's sync: of a name in the folder (a temporary one, or none yet).
        qsizetype fileSync = -1;
        for (qsizetype i = 0; i < renamed; ++i)
            if (calls[i].startsWith(folderSync + u'/'))
                fileSync = i;
        QVERIFY2(fileSync >= 0, qPrintable(context));
        QVERIFY2(calls.indexOf(folderSync, renamed) > renamed, qPrintable(context));
    } else {
        const qsizetype named = first(QStringLiteral("name .brief.txt."));
        QVERIFY2(named > 0 && calls[named - 1].startsWith(folderSync + u'/'), qPrintable(context));
        const qsizetype fileSync = calls.indexOf(folderSync + QStringLiteral("/brief.txt"));
        QVERIFY2(calls.indexOf(folderSync, named) > named, qPrintable(context));
        const qsizetype firstWrite =
            calls.indexOf(QStringLiteral("write ") + folder() + QStringLiteral("/brief.txt"));
        QVERIFY2(firstWrite > calls.indexOf(folderSync, named), qPrintable(context));
        QVERIFY2(fileSync > calls.indexOf(folderSync, named), qPrintable(context));
        const qsizetype removed = first(QStringLiteral("unlink .brief.txt."));
        QVERIFY2(removed > fileSync, qPrintable(context));
    }
}

void TextFileIOTest::saveMemory_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("leftover");  // a backup an interrupted save left lies beside it
    QTest::addColumn<QString>("inject"); // a fault for strace to inject

    QTest::newRow("by rename") << false << false << QString();
    QTest::newRow("in place, the old bytes copied") << true << false << QString();
    QTest::newRow("in place, the file's bytes kept aside beside a leftover")
        << true << true << QString();
    QTest::newRow("in place, copied in the kernel where the disk takes no direct writes")
        << true << false << QStringLiteral("pwrite64:error=EINVAL:when=1");
    QTest::newRow("in place, copied through a buffer where neither is had")
        << true << false
        << QStringLiteral("pwrite64:error=EINVAL:when=1 copy_file_range:error=EXDEV");
}

// A save of a big file takes memory of its own that does not grow with the file: the old bytes
// of a file written in place go to their copy a piece at a time, not read whole.
void TextFileIOTest::saveMemory()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, leftover);
    QFETCH(QString, inject);

    if (!inject.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    constexpr qsizetype kOldSize = 64 << 20;
    const QString path = folder() + QStringLiteral("/brief.txt");
    const QByteArray old = generatedText(kOldSize, 0);
    putFile(path, old, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    const QString leftoverName = besideBackupName(QStringLiteral("brief.txt"), backupTie(path));
    if (leftover)
        putFile(folder() + u'/' + leftoverName, "vorher", 0644);

    const Outcome saved = runSave(path, 65536, 1, false, 0, false, inject, true);
    QVERIFY2(saved.succeeded, qPrintable(saved.failure));
    const qint64 grown = saved.text.toLongLong();
    QVERIFY2(grown < kOldSize / 4, qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));
    QVERIFY(contents(path) == generatedText(65536, 1));
    // A leftover whose text was not the one saved stays.
    QCOMPARE(backups(folder()), leftover ? QStringList{leftoverName} : QStringList());
    QCOMPARE(temporaryFiles(folder()), QStringList());
}

void TextFileIOTest::fileIdentity_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens to the file after it is read
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("changed");

    // clang-format off
    QTest::newRow("nothing") << "nothing" << false << false;
    QTest::newRow("another file renamed over it") << "renamed over" << false << true;
    QTest::newRow("rewritten, same size, later time") << "rewritten" << false << true;
    QTest::newRow("grown") << "grown" << false << true;
    QTest::newRow("rewritten, same size, the old time put back") << "time put back" << false << true;
    QTest::newRow("removed") << "removed" << false << false;
    QTest::newRow("saved by us") << "saved" << false << false;
    QTest::newRow("saved by us in place") << "saved" << true << false;
    QTest::newRow("saved by us, then renamed over") << "saved, renamed over" << false << true;
    // clang-format on
}

// The identity taken when a file is read or saved tells whether it is still the same file.
void TextFileIOTest::fileIdentity()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, hardLinked);
    QFETCH(bool, changed);

    const QString path = folder() + QStringLiteral("/brief.txt");
    const QString other = folder() + QStringLiteral("/anders.txt");
    putFile(path, kOldBytes, 0644);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path), QFile::encodeName(folder() + "/zwilling.txt")) ==
                0);
    FileIdentity identity;
    readEditorText(path, 1000, nullptr, &identity);
    struct stat read = {};
    QVERIFY(::stat(QFile::encodeName(path), &read) == 0);
    QVERIFY(identity.known);
    QCOMPARE(identity.inode, read.st_ino);
    QCOMPARE(identity.size, off_t(kOldBytes.size()));

    const auto renameOver = [&] {
        putFile(other, QByteArray(kOldBytes).replace('a', 'e'), 0644);
        QVERIFY(::rename(QFile::encodeName(other), QFile::encodeName(path)) == 0);
    };
    if (meanwhile == u"renamed over") {
        renameOver();
    } else if (meanwhile == u"rewritten" || meanwhile == u"grown") {
        const QByteArray bytes = meanwhile == u"grown" ? kOldBytes + "mehr" : kOldBytes.toUpper();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        // Within one tick of the file system's clock the time alone would not tell.
        const timespec later[2] = {read.st_atim, {read.st_mtim.tv_sec + 2, read.st_mtim.tv_nsec}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path), later, 0) == 0);
    } else if (meanwhile == u"time put back") {
        // What cp -p, rsync -t and tar x leave: other bytes, the size and both times as before.
        // Not within the tick of the file system's clock that the reading saw.
        const QString probe = folder() + QStringLiteral("/uhr");
        for (struct stat tick = read; tick.st_ctim.tv_sec == read.st_ctim.tv_sec &&
                                      tick.st_ctim.tv_nsec == read.st_ctim.tv_nsec;) {
            putFile(probe, "tick", 0644);
            QVERIFY(::stat(QFile::encodeName(probe), &tick) == 0);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(kOldBytes.toUpper()), kOldBytes.size());
        file.close();
        const timespec before[2] = {read.st_atim, read.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path), before, 0) == 0);
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(path), &now) == 0);
        QCOMPARE(now.st_size, read.st_size);
        QCOMPARE(now.st_mtim.tv_nsec, read.st_mtim.tv_nsec);
    } else if (meanwhile == u"removed") {
        QVERIFY(QFile::remove(path));
    } else if (meanwhile.startsWith(u"saved")) {
        identity = writeTextFile(path, std::string_view(kNewText.constData(), kNewText.size()));
        struct stat saved = {};
        QVERIFY(::stat(QFile::encodeName(path), &saved) == 0);
        QCOMPARE(identity.inode, saved.st_ino);
        QCOMPARE(identity.size, off_t(kNewText.size()));
        if (hardLinked)
            QCOMPARE(identity.inode, read.st_ino);
        if (meanwhile.endsWith(u"renamed over"))
            renameOver();
    }
    QCOMPARE(fileChangedOnDisk(path, identity), changed);
    // A file never read has nothing to be compared with.
    QCOMPARE(fileChangedOnDisk(path, FileIdentity()), false);
}

void TextFileIOTest::cgroupMemoryRoom_data()
{
    QTest::addColumn<QByteArray>("selfCgroup"); // as /proc/self/cgroup has it
    QTest::addColumn<QStringList>("files");     // below the cgroup root: "path=content"
    QTest::addColumn<qlonglong>("room");        // -1 when no level has a limit

    // clang-format off
    QTest::newRow("v2, own limit") << QByteArray("0::/app.slice/quillora.scope\n")
        << QStringList{"app.slice/quillora.scope/memory.max=1000000\n", "app.slice/quillora.scope/memory.current=400000\n"} << 600000ll;
    QTest::newRow("v2, a parent's limit binds") << QByteArray("0::/app.slice/quillora.scope\n")
        << QStringList{"app.slice/quillora.scope/memory.max=max\n", "app.slice/quillora.scope/memory.current=100\n",
                       "app.slice/memory.max=500000\n", "app.slice/memory.current=100000\n"} << 400000ll;
    QTest::newRow("v2, no limit") << QByteArray("0::/app.slice\n")
        << QStringList{"app.slice/memory.max=max\n", "app.slice/memory.current=100\n"} << -1ll;
    QTest::newRow("v2, more used than the limit") << QByteArray("0::/a\n")
        << QStringList{"a/memory.max=1000\n", "a/memory.current=5000\n"} << 0ll;
    QTest::newRow("v2 beside v1 controllers") << QByteArray("1:cpu:/\n0::/a\n")
        << QStringList{"unified/a/memory.max=8192\n", "unified/a/memory.current=4096\n"} << 4096ll;
    QTest::newRow("v1 memory controller") << QByteArray("5:cpu,memory:/grp\n3:pids:/grp\n")
        << QStringList{"memory/grp/memory.limit_in_bytes=2000000\n", "memory/grp/memory.usage_in_bytes=500000\n"} << 1500000ll;
    QTest::newRow("own group not mounted") << QByteArray("0::/weg\n") << QStringList{"memory.max=1000\n"} << -1ll;
    // clang-format on
}

void TextFileIOTest::cgroupMemoryRoom()
{
    QFETCH(QByteArray, selfCgroup);
    QFETCH(QStringList, files);
    QFETCH(qlonglong, room);

    const QString root = folder() + QStringLiteral("/cgroup");
    for (const QString &file : files) {
        const QString path = root + u'/' + file.section(u'=', 0, 0);
        QVERIFY(QDir().mkpath(path.section(u'/', 0, -2)));
        putFile(path, file.section(u'=', 1).toUtf8(), 0644);
    }
    const std::optional<std::uint64_t> found =
        ::cgroupMemoryRoom(selfCgroup.toStdString(), QFile::encodeName(root).toStdString());
    QCOMPARE(found ? qlonglong(*found) : -1ll, room);
}

// The system's words follow the user's locale; one without German texts gives the English ones
// inside the German message.
void TextFileIOTest::messageUnderEnglishLocale()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    const QString path = folder() + QStringLiteral("/fehlt/brief.txt");
    const Outcome outcome = runChildHere(
        {QStringLiteral("write"), path, QString::fromLatin1(kNewText.toHex())}, environment);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.failure, QStringLiteral("Datei \"%1\" kann nicht erstellt werden. No such "
                                             "file or directory")
                                  .arg(path));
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
    // Root saving another user's file leaves one of that user's where there are no unnamed files.
    QTest::newRow("another user's") << ".quillora-save-nObOdY" << false << true << true;
    QTest::newRow("another user's, of a save still running") << ".quillora-save-nObOdZ" << true << true << false;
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
    if (argc >= 4 && std::strcmp(argv[1], kChildSwitch) == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TextFileIOTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfileio.moc"
