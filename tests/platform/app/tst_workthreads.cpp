// The threads that take work: where the system gives no new thread, a job goes to one that runs,
// or, with none, stays with the caller, who is told so; no thread outlives its owner.
#include "platform/app/WorkThreads.h"
#include "support/NoNewThreads.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

class WorkThreadsTest : public QObject {
    Q_OBJECT

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::thread::id> threadsUsed_;
    int done_ = 0;

    void job()
    {
        const std::lock_guard lock(mutex_);
        threadsUsed_.insert(std::this_thread::get_id());
        ++done_;
        changed_.notify_all();
    }
    void waitForJobs(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ == count; });
    }

    // Counts the threads that ended, what they kept for themselves gone with them.
    struct KeptByThread {
        std::atomic<int> *ended = nullptr;
        ~KeptByThread()
        {
            // Slow to go, so that a thread left to end on its own is seen still ending.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (ended)
                ++*ended;
        }
    };

private slots:
    void init()
    {
        threadsUsed_.clear();
        done_ = 0;
    }

    void jobsUnderALimit_data()
    {
        QTest::addColumn<int>("threadsBefore"); // made, and idle, before the limit
        QTest::addColumn<int>("jobs");          // given under the limit

        QTest::newRow("no thread yet") << 0 << 3;
        QTest::newRow("one thread idle") << 1 << 3;
    }
    void jobsUnderALimit()
    {
        QFETCH(int, threadsBefore);
        QFETCH(int, jobs);

        const HangWatch watch(QTest::currentDataTag(), std::chrono::seconds(120));
        WorkThreads threads(4);
        int started = 0;
        for (int i = 0; i < threadsBefore; ++i) {
            QVERIFY(threads.start([this] { job(); }));
            waitForJobs(i + 1);
        }
        {
            const NoNewThreads ceiling;
            if (!ceiling.skip.isEmpty())
                QSKIP(qPrintable(ceiling.skip));
            for (int i = 0; i < jobs; ++i)
                started += threads.start([this] { job(); }) ? 1 : 0;
            // Taken by the thread there is, one after another; without one, none is taken.
            QCOMPARE(started, threadsBefore > 0 ? jobs : 0);
            waitForJobs(threadsBefore + started);
            QCOMPARE(int(threadsUsed_.size()), threadsBefore);
        }
        // With the limit gone, threads are made again.
        QVERIFY(threads.start([this] { job(); }));
        waitForJobs(threadsBefore + started + 1);
        QVERIFY(!threadsUsed_.empty());
        QVERIFY(!threadsUsed_.count(std::this_thread::get_id()));
    }

    void threadsEndWithTheirOwner()
    {
        const HangWatch watch("threads end with their owner", std::chrono::seconds(120));
        std::atomic<int> ended{0};
        {
            WorkThreads threads(3);
            for (int i = 0; i < 3; ++i)
                QVERIFY(threads.start([this, &ended] {
                    thread_local KeptByThread kept;
                    kept.ended = &ended;
                    job();
                }));
            waitForJobs(3);
        }
        QVERIFY(!threadsUsed_.empty());
        QCOMPARE(ended.load(), int(threadsUsed_.size()));
    }
};

QTEST_GUILESS_MAIN(WorkThreadsTest)
#include "tst_workthreads.moc"
