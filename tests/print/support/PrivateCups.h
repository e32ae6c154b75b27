#pragma once
// A CUPS scheduler of the test's own: its configuration, spool, logs and socket in a temporary
// folder, CUPS_SERVER pointing this process at it, and raw queues whose backend keeps each job's
// document with its title, copy count and printer. The machine's own printing is not touched.
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct KeptJob {
    QString document; // path of the job's file as the printer received it
    QString title;
    int copies = 0;
    QString printer;
    QString options; // the job's options as the backend is given them
};

class PrivateCups {
public:
    // Starts the scheduler; check running() before use. Must come before this process first
    // talks to CUPS, since the client library keeps the server it first used.
    PrivateCups();
    ~PrivateCups();

    bool running() const { return running_; }
    void stop();
    QString error() const { return error_; }
    QString folder() const { return folder_.path(); }

    // The largest request the scheduler takes, 0 for any; the scheduler reads it anew.
    bool setRequestLimit(int bytes);
    // Runs one of CUPS's command line tools against this scheduler; true when it succeeded.
    bool run(const QString &tool, const QStringList &arguments);
    // A raw queue hands the job's document to the backend untouched; a driver's filters
    // convert it first.
    bool addQueue(const QString &name, const QString &model = QStringLiteral("raw"));
    // A queue on the PPD file given, whose filters convert the job.
    bool addQueueWithPpd(const QString &name, const QString &ppd);
    bool setDefault(const QString &name) { return run("lpadmin", {"-d", name}); }
    bool removeQueue(const QString &name) { return run("lpadmin", {"-x", name}); }
    void removeAllQueues();

    // Forgets the jobs kept so far.
    void clearJobs();
    // The jobs the backend has kept so far, oldest first.
    QList<KeptJob> jobs() const;
    // Waits until at least count jobs are kept; the jobs kept then.
    QList<KeptJob> waitForJobs(int count, int timeoutMs = 20000) const;
    // The jobs the scheduler holds that are not done yet, as `lpstat -o` lists them.
    QStringList pendingJobs();
    // Waits until the scheduler holds no job that is not done and no queue is processing one;
    // false if that does not come within the time.
    bool waitUntilIdle(int timeoutMs = 20000);
    // Writes the PPD files of the sample drivers into a folder of the scheduler's; the path of
    // the one named, empty when ppdc fails.
    QString samplePpd(const QString &fileName);
    // The text of that sample driver, changed so that a job reaches the backend as the PDF it
    // was drawn as; empty when it cannot be read.
    QString samplePpdPassingPdf(const QString &fileName);

private:
    QTemporaryDir folder_;
    QProcess scheduler_;
    bool running_ = false;
    QByteArray configuration_;
    QString error_;
};
