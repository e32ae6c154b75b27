#pragma once
// For the tests of work that finds no thread to run on: this process put where the system lets
// it start no thread, and a watch that ends the run should a step wait for good meanwhile.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One write of text to a control file, as the kernel wants it; false with errno set otherwise.
inline bool putControl(const QString &path, const QByteArray &text)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), std::size_t(text.size())) == text.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

// This process in a pids cgroup of its own that lets it start no thread, as long as the object
// lives; skip says why that could not be.
class NoNewThreads {
public:
    NoNewThreads()
    {
        const QString root = QStringLiteral("/sys/fs/cgroup/pids");
        if (::geteuid() != 0) {
            skip = QStringLiteral("moving the test into a pids cgroup needs root");
            return;
        }
        if (!QFile::exists(root + QStringLiteral("/cgroup.procs"))) {
            skip = QStringLiteral("no pids cgroup (version 1) at ") + root;
            return;
        }
        QFile own(QStringLiteral("/proc/self/cgroup"));
        if (own.open(QIODevice::ReadOnly))
            for (const QByteArray &line : own.readAll().split('\n'))
                if (const QByteArrayList parts = line.split(':');
                    parts.size() == 3 && parts[1] == "pids")
                    original_ = root + QString::fromUtf8(parts[2]);
        if (original_.isEmpty()) {
            skip = QStringLiteral("this process is in no pids cgroup");
            return;
        }
        const QByteArray pid = QByteArray::number(::getpid());
        group_ = root + QStringLiteral("/quillora-test-") + QString::fromLatin1(pid);
        if (::mkdir(QFile::encodeName(group_).constData(), 0755) != 0) {
            skip = QStringLiteral("cannot make a pids cgroup: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
            group_.clear();
            return;
        }
        if (!putControl(group_ + QStringLiteral("/pids.max"), "1") ||
            !putControl(group_ + QStringLiteral("/cgroup.procs"), pid)) {
            skip = QStringLiteral("cannot limit the pids cgroup: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        moved_ = true;
    }
    ~NoNewThreads()
    {
        if (moved_)
            putControl(original_ + QStringLiteral("/cgroup.procs"), QByteArray::number(::getpid()));
        if (!group_.isEmpty())
            ::rmdir(QFile::encodeName(group_).constData());
    }
    NoNewThreads(const NoNewThreads &) = delete;
    NoNewThreads &operator=(const NoNewThreads &) = delete;

    QString skip;

private:
    QString original_;
    QString group_;
    bool moved_ = false;
};

// Ends the whole run with a message when a step still waits after the bound: a step that
// waits for good would otherwise report nothing at all. Its thread is started before the limit.
class HangWatch {
public:
    HangWatch(const char *step, std::chrono::seconds bound)
        : thread_([this, step, bound] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return over_; })) {
                  std::fprintf(stderr, "FAIL! %s still waits after %lld s\n", step,
                               static_cast<long long>(bound.count()));
                  std::_Exit(1);
              }
          })
    {
    }
    ~HangWatch()
    {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread thread_;
};
