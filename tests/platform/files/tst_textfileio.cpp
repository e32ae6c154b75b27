// Reading and saving text files on a real file system: failures with their exact messages, every
// kind of save target, a disk that runs full, and every byte through a round trip.
#include "document/TextFileFormat.h"
#include "platform/app/Failures.h"
#include "platform/files/TextFileIO.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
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

// The child's side: argv is switch, "read" or "write", path, maxLength or hex text.
int runChild(char **argv)
{
    std::setlocale(LC_ALL, "");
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

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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
    NewFileInReadOnlyFolder,
    MissingFolder,
};

// One save target as built in the case folder.
struct Fixture {
    QString saveName;  // given to writeTextFile
    QString target;    // the file that gets the text; empty when there is none
    QStringList links; // must still be symbolic links afterwards
    QString twin;      // another hard link of the target
    QString skip;      // why this machine cannot build the case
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
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QTemporaryDir> binaryFolder_;
    QString childBinary_;
    QString nobodyProblem_;

    QString folder() const { return scratch_->path(); }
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
    void readFile_data();
    void readFile();
    void saveTargets_data();
    void saveTargets();
    void fullDisk_data();
    void fullDisk();
    void everyByteRoundTrip();
};

void TextFileIOTest::initTestCase()
{
    originalFolder_ = QDir::currentPath();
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
    QVERIFY(QDir::setCurrent(folder()));
}

void TextFileIOTest::cleanup()
{
    QDir::setCurrent(originalFolder_);
    // An ordinary user could not remove what lies in the read-only folders.
    QDirIterator it(folder(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()), 0755);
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
        {"plain name", "brief.txt", "<cwd>/eins/zwei/brief.txt"},
        {"dot and dot-dot", "./a/../brief.txt", "<cwd>/eins/zwei/brief.txt"},
        {"parent", "..", "<cwd>/eins"},
        {"doubled and trailing slash", "a//b/", "<cwd>/eins/zwei/a/b"},
        {"empty", "", "<cwd>/eins/zwei"},
        {"absolute stays", "/x/./y/../z", "/x/z"},
        {"no parent above the root", "/../x", "/x"},
        {"climbing past the root",
         "../../../../../../../../../../../../../../../../../../../../brief.txt", "/brief.txt"},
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
    row("missing file", "fehlt.txt", "fehlt.txt", Entry::None, {}, 0, false, 1000,
        systemErrorText(ENOENT), {});
    row("missing folder", "fehlt/brief.txt", "fehlt/brief.txt", Entry::None, {}, 0, false, 1000,
        systemErrorText(ENOENT), {});
    row("name with dot and dot-dot", "./unter/../fehlt.txt", "fehlt.txt", Entry::None, {}, 0, false,
        1000, systemErrorText(ENOENT), {});
    row("folder as name", "ordner", "ordner", Entry::Folder, {}, 0755, false, 1000,
        systemErrorText(EISDIR), {});
    row("no read permission", "geheim.txt", "geheim.txt", Entry::File, "Text", 0000, true, 1000,
        systemErrorText(EACCES), {});
    row("read fails after the open", "/proc/self/mem", "/proc/self/mem", Entry::None, {}, 0, false,
        1000, systemErrorText(EIO), {});
    row("NUL byte", "brief.txt", "brief.txt", Entry::File, QByteArray("a\0b", 3), 0644, false, 1000,
        nul, {});
    row("too large by its size", "brief.txt", "brief.txt", Entry::File, "0123456789", 0644, false,
        9, tooLarge, {});
    row("too large with CR LF breaks", "brief.txt", "brief.txt", Entry::File, "a\nb\n", 0644, false,
        5, tooLarge, {});
    row("just fits with CR LF breaks", "brief.txt", "brief.txt", Entry::File, "a\nb\n", 0644, false,
        6, {}, "a\r\nb\r\n");
    row("empty file", "brief.txt", "brief.txt", Entry::File, {}, 0644, false, 1000, {}, {});
    // Only regular files are read: a device or a FIFO may never end or never deliver.
    const QString notRegular = QStringLiteral("Die Datei ist keine gewöhnliche Datei");
    row("FIFO refused unread", "fifo", "fifo", Entry::Fifo, {}, 0644, false, 1000, notRegular, {});
    row("device refused unread", "/dev/zero", "/dev/zero", Entry::None, {}, 0, false, 1u << 31,
        notRegular, {});
    row("link to a device refused unread", "null.txt", "null.txt", Entry::LinkToZero, {}, 0, false,
        1u << 31, notRegular, {});
    // 2 GB and more is refused by the size the system reports, before anything is read.
    row("2 GB refused by its size", "gross.txt", "gross.txt", Entry::Sparse, "2147483648", 0644,
        false, 2147483632, tooLarge, {});
    row("NUL first in a big file stops the read", "leer.txt", "leer.txt", Entry::Sparse,
        "200000000", 0644, false, 2147483632, nul, {});
    // Files in /proc report no size: they are read to their end, or until the limit is passed.
    row("file without a size read to its end", "/proc/version", "/proc/version", Entry::None, {}, 0,
        false, 1000, {}, kAsTheSystemGivesIt);
    row("file without a size past the limit", "/proc/version", "/proc/version", Entry::None, {}, 0,
        false, 5, tooLarge, {});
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
    case Target::NewFileInReadOnlyFolder:
        makeFolder(dir + QStringLiteral("/nurlesen"), 0755);
        f.saveName = f.target = dir + QStringLiteral("/nurlesen/brief.txt");
        if (kind == Target::ReadOnlyFolder) {
            putFile(f.target, kOldBytes, 0644);
            giveToTestUser(f.target);
        }
        giveToTestUser(dir + QStringLiteral("/nurlesen"));
        QVERIFY(::chmod(QFile::encodeName(dir + QStringLiteral("/nurlesen")), 0555) == 0);
        break;
    case Target::MissingFolder:
        f.saveName = f.target = dir + QStringLiteral("/fehlt/brief.txt");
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

    QTest::newRow("new file") << Target::NewFile << false << 0 << int(S_IFREG) << -1;
    QTest::newRow("file 0644") << Target::File0644 << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("file 0600") << Target::File0600 << false << 0 << int(S_IFREG) << 0600;
    QTest::newRow("another user's file")
        << Target::OtherUsersFile << false << 0 << int(S_IFREG) << 0640;
    QTest::newRow("symbolic link") << Target::SymbolicLink << false << 0 << int(S_IFREG) << 0640;
    QTest::newRow("dangling link") << Target::DanglingLink << false << 0 << int(S_IFREG) << -1;
    QTest::newRow("chain of links") << Target::LinkChain << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("loop of links") << Target::LinkLoop << false << ELOOP << 0 << 0;
    QTest::newRow("hard link") << Target::HardLink << false << 0 << int(S_IFREG) << 0644;
    QTest::newRow("folder") << Target::Folder << false << EISDIR << int(S_IFDIR) << 0755;
    QTest::newRow("FIFO") << Target::Fifo << false << EINVAL << int(S_IFIFO) << 0644;
    QTest::newRow("device") << Target::Device << false << EINVAL << int(S_IFCHR) << 0644;
    QTest::newRow("read-only file")
        << Target::ReadOnlyFile << true << EACCES << int(S_IFREG) << 0444;
    QTest::newRow("folder without write permission")
        << Target::ReadOnlyFolder << true << EACCES << int(S_IFREG) << 0644;
    QTest::newRow("new file in folder without write permission")
        << Target::NewFileInReadOnlyFolder << true << EACCES << 0 << 0;
    QTest::newRow("missing folder") << Target::MissingFolder << false << ENOENT << 0 << 0;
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
        }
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

void TextFileIOTest::everyByteRoundTrip()
{
    std::string everyByte;
    for (int byte = 0x01; byte <= 0xFF; ++byte)
        everyByte += static_cast<char>(byte);
    // The editor's text has CR LF breaks only, so the lone CR and LF among the bytes become two.
    const QByteArray text = QByteArray::fromStdString(textformat::fromFileBytes(everyByte));
    const QString path = folder() + QStringLiteral("/alle.txt");

    const Outcome written = writeHere(path, text);
    QVERIFY2(written.succeeded, qPrintable(written.failure));
    QCOMPARE(contents(path), text);

    const Outcome read = readHere(path, std::size_t(text.size()));
    QVERIFY2(read.succeeded, qPrintable(read.failure));
    QCOMPARE(read.text, text);
}

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], kChildSwitch) == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TextFileIOTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfileio.moc"
