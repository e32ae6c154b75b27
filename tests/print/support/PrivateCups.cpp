/*
 * Runs a CUPS scheduler for the tests in a folder of its own, with a backend that keeps print jobs
 * as files. The constructor writes the configuration, points CUPS_SERVER at the new socket and
 * waits until the scheduler answers, so tools started afterwards talk to this one. A queue's
 * device URI names the jobs folder; the backend script writes each job there, and jobs() and
 * waitForJobs() read it back. run() serves where success counts, output() where a tool's text is
 * wanted. The destructor stops the scheduler if stop() has not.
 */
#include "print/support/PrivateCups.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <tuple>

namespace {

// An existing file is replaced whole, which setRequestLimit() needs; a short write counts as
// failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Keeps each job's file, title, copy count and printer; the marker file comes last.
const QByteArray kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keeps jobs"'; exit 0; fi
dir="${DEVICE_URI#keep:}"
job="$dir/$1"
if [ -n "$6" ]; then cp "$6" "$job.doc"; else cat > "$job.doc"; fi
printf '%s' "$3" > "$job.title"
printf '%s' "$4" > "$job.copies"
printf '%s' "$PRINTER" > "$job.printer"
printf '%s' "$5" > "$job.options"
chmod 644 "$job".*
touch "$job.kept"
exit 0
)";

// CUPS's tools by their full path: the scheduler and the administration tools live in sbin
// folders, which an ordinary user's PATH leaves out. The name itself when none has it, so that
// the failure to start names the tool.
QString toolPath(const QString &tool)
{
    QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            tool, {"/usr/sbin", "/sbin", "/usr/local/sbin", "/usr/bin", "/bin"});
    return path.isEmpty() ? tool : path;
}

} // namespace

PrivateCups::PrivateCups()
{
    // The scheduler runs its helpers (the driver lister, filters) as an unprivileged user.
    QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
    const QDir dir(folder_.path());
    // The path bin/backend makes bin as well, which the links below need; the system's own backend
    // folder is skipped there because ours already has that name.
    for (const char *sub : {"bin/backend", "spool", "tmp", "cache", "state", "log", "jobs", "root"})
        dir.mkpath(QString::fromLatin1(sub));
    // The scheduler's helpers, filters and drivers from the system, with our backend alone.
    for (const QFileInfo &entry : QDir(QStringLiteral("/usr/lib/cups"))
                                      .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.fileName() != u"backend")
            QFile::link(entry.filePath(), dir.filePath("bin/" + entry.fileName()));
    const QString backend = dir.filePath("bin/backend/keep");
    writeFile(backend, kBackend);
    // Owned by root and not readable by others, CUPS runs it as root, so it may write here.
    QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString d = folder_.path();
    const QByteArray conf =
        QStringLiteral("Listen %1/cups.sock\n"
                       "LogLevel warn\n"
                       "WebInterface No\n"
                       "Browsing No\n"
                       "DefaultAuthType None\n"
                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                       "<Policy default>\n<Limit All>\nOrder deny,allow\n"
                       "</Limit>\n</Policy>\n")
            .arg(d)
            .toUtf8();
    // One arg() call fills in all the %1 places at once.
    const QByteArray files = QStringLiteral("ServerRoot %1/root\n"
                                            "ServerBin %1/bin\n"
                                            "RequestRoot %1/spool\n"
                                            "TempDir %1/tmp\n"
                                            "CacheDir %1/cache\n"
                                            "StateDir %1/state\n"
                                            "AccessLog %1/log/access_log\n"
                                            "ErrorLog %1/log/error_log\n"
                                            "PageLog %1/log/page_log\n"
                                            "Sandboxing Relaxed\n")
                                 .arg(d)
                                 .toUtf8();
    // Kept without any limit, so that setRequestLimit() starts from the same text each time and a
    // second limit replaces the first.
    configuration_ = conf;
    if (!writeFile(dir.filePath("cupsd.conf"), conf) ||
        !writeFile(dir.filePath("cups-files.conf"), files)) {
        error_ = QStringLiteral("cannot write the configuration");
        return;
    }

    // Set in this process, not just for one child: the tools started by run() and output() inherit
    // it.
    qputenv("CUPS_SERVER", dir.filePath("cups.sock").toLocal8Bit());
    // A test that crashes never reaches stop(); the kernel then ends the scheduler for it. Linux
    // ties this signal to the thread that started the child, so construct the object on a thread
    // that lives as long as the scheduler is needed.
    scheduler_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    scheduler_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f the scheduler stays in the foreground, so scheduler_ follows the real process and
    // its processId() is the one to signal.
    scheduler_.start(toolPath(QStringLiteral("cupsd")), {"-f", "-c", dir.filePath("cupsd.conf"),
                                                         "-s", dir.filePath("cups-files.conf")});
    if (!scheduler_.waitForStarted()) {
        error_ = QStringLiteral("cupsd does not start: ") + scheduler_.errorString();
        return;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (scheduler_.state() != QProcess::Running) {
            error_ = QStringLiteral("cupsd ended: ") + QString::fromLocal8Bit(scheduler_.readAll());
            return;
        }
        // The socket's file alone does not prove that anyone answers on it, so lpstat has to
        // succeed too; it is not started before the file is there.
        if (QFileInfo::exists(dir.filePath("cups.sock")) && run("lpstat", {"-r"})) {
            running_ = true;
            return;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("cupsd does not answer");
}

bool PrivateCups::setRequestLimit(int bytes)
{
    const QString conf = folder_.filePath("cupsd.conf");
    if (!writeFile(conf, configuration_ + "LimitRequestBody " + QByteArray::number(bytes) + '\n'))
        return false;
    // Reading its configuration anew, the scheduler closes its socket and makes a new one.
    const QByteArray socket = QFile::encodeName(folder_.filePath("cups.sock"));
    // The new socket may be given the old one's inode again: it is told by its change time too.
    using Made = std::tuple<ino_t, time_t, long>;
    // All zeros stand for no socket, so the gap between the old one and the new is not taken for
    // the new. The same inode with a later change time still differs.
    const auto made = [&] {
        struct stat st = {};
        return ::stat(socket.constData(), &st) == 0
                   ? Made{st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec}
                   : Made{};
    };
    // Taken before the signal: read afterwards, it could already be the new socket, and the loop
    // would wait for a change that never comes.
    const Made before = made();
    ::kill(pid_t(scheduler_.processId()), SIGHUP);
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const Made now = made();
        if (now != Made{} && now != before && run("lpstat", {"-r"}))
            return true;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("cupsd does not answer after reading its configuration");
    return false;
}

PrivateCups::~PrivateCups()
{
    // Done here, before the members are destroyed, so that the scheduler no longer works in
    // folder_ when that goes.
    stop();
}

// Asks first and kills only after 10 s. A second call finds nothing running and returns at once.
void PrivateCups::stop()
{
    running_ = false;
    if (scheduler_.state() == QProcess::NotRunning)
        return;
    scheduler_.terminate();
    if (!scheduler_.waitForFinished(10000))
        scheduler_.kill();
    scheduler_.waitForFinished();
}

// True only for a normal exit with code 0. The channels are merged so that error_ also carries
// what the tool wrote to stderr. A tool still running after 20 s gives false and is killed as
// process goes out of scope.
bool PrivateCups::run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(toolPath(tool), arguments);
    if (!process.waitForFinished(20000))
        return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 (exit %2): %3")
                     .arg(tool)
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// The scheme "keep" selects our backend script, which strips it and writes to the rest: with
// keep:/tmp/x/jobs, job 7 becomes /tmp/x/jobs/7.doc and its companions. After -p, -E enables the
// queue and lets it accept jobs.
bool PrivateCups::addQueue(const QString &name, const QString &model)
{
    return run("lpadmin",
               {"-p", name, "-E", "-v", "keep:" + folder_.filePath("jobs"), "-m", model});
}

void PrivateCups::removeAllQueues()
{
    // The channels stay separate here, so an error message is not read as a queue name.
    QProcess list;
    list.start(toolPath(QStringLiteral("lpstat")), {"-e"});
    list.waitForFinished();
    for (const QString &name :
         QString::fromLocal8Bit(list.readAll()).split(u'\n', Qt::SkipEmptyParts))
        removeQueue(name.trimmed());
}

// Removes the kept files alone; the scheduler's own record of jobs stays. Let waitUntilIdle()
// succeed first, or a job still in the backend may write its files afterwards.
void PrivateCups::clearJobs()
{
    QDir dir(folder_.filePath("jobs"));
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

QList<KeptJob> PrivateCups::jobs() const
{
    const QDir dir(folder_.filePath("jobs"));
    QList<int> numbers;
    // Only jobs with a marker count: the script touches it last, so the other files are complete
    // by then.
    for (const QString &marker : dir.entryList({"*.kept"}, QDir::Files))
        numbers << marker.section(u'.', 0, 0).toInt();
    // Sorted as numbers, since by name 10.kept would come before 9.kept.
    std::sort(numbers.begin(), numbers.end());
    const auto read = [&](int number, const char *suffix) {
        QFile file(dir.filePath(QStringLiteral("%1.%2").arg(number).arg(QLatin1String(suffix))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QList<KeptJob> kept;
    for (int number : numbers)
        kept.append({dir.filePath(QStringLiteral("%1.doc").arg(number)), read(number, "title"),
                     read(number, "copies").toInt(), read(number, "printer"),
                     read(number, "options")});
    return kept;
}

// Returns as soon as count or more jobs are kept, otherwise what is there at the timeout, so the
// caller has to check the size. It looks once even with a timeout of 0.
QList<KeptJob> PrivateCups::waitForJobs(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QList<KeptJob> kept = jobs();
    while (kept.size() < count && !deadline.hasExpired()) {
        QThread::msleep(50);
        kept = jobs();
    }
    return kept;
}

// Here ppd is the path of a file, as samplePpd() returns it; the text from samplePpdPassingPdf()
// must be saved to a file first.
bool PrivateCups::addQueueWithPpd(const QString &name, const QString &ppd)
{
    return run("lpadmin", {"-p", name, "-E", "-v", "keep:" + folder_.filePath("jobs"), "-P", ppd});
}

namespace {

QString output(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(toolPath(tool), arguments);
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

QStringList PrivateCups::pendingJobs()
{
    return output("lpstat", {"-o"}).split(u'\n', Qt::SkipEmptyParts);
}

// Printers are asked about only once no job is listed. Unlike waitForJobs(), a timeout of 0 gives
// false without looking.
bool PrivateCups::waitUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (pendingJobs().isEmpty() && !output("lpstat", {"-p"}).contains("processing"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// ppdc writes the whole set of sample PPDs into the folder, so later calls find theirs without
// running it again. An empty result means that ppdc failed or that the set has no file of this
// name.
QString PrivateCups::samplePpd(const QString &fileName)
{
    const QDir dir(folder_.filePath("ppd"));
    if (!dir.exists(fileName) &&
        !(dir.mkpath(".") && run("ppdc", {"-d", dir.path(), "/usr/share/cups/drv/sample.drv"})))
        return QString();
    return dir.exists(fileName) ? dir.filePath(fileName) : QString();
}

// Returns the PPD's text, not a path, and an empty text when there is no such sample. A line such
// as *cupsFilter: "application/vnd.cups-raster 0 rastertolabel" is replaced up to its end; the "-"
// names no filter program, so a PDF reaches the backend as it was sent.
QString PrivateCups::samplePpdPassingPdf(const QString &fileName)
{
    QFile file(samplePpd(fileName));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    QString ppd = QString::fromUtf8(file.readAll());
    ppd.replace(QRegularExpression(QStringLiteral("\\*cupsFilter:[^\n]*")),
                QStringLiteral("*cupsFilter: \"application/pdf 0 -\""));
    return ppd;
}
