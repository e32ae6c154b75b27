#pragma once
// A folder of one run in the temporary folder, open to this user only and removed at the run's
// end: where Qt keeps what it would otherwise keep between runs (the file dialogs' history), and
// where a print job is spooled. A run that was killed leaves its folder behind; the next run
// removes the folders of runs that have ended.
#include <QString>
#include <QTemporaryDir>

#include <ctime>

class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString errorString() const { return folder_.errorString(); }
    QString path() const { return folder_.path(); }
    QString filePath(const QString &name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    // Held for the whole run, and given up by the system however the run ends: while it is
    // held, the folder's run goes on.
    int lock_ = -1;
};

// Removes from folder (the temporary folder) what ended runs left there: only a folder named as
// a run's, of this user, open to nobody else, made and last changed before `before`, whose run
// holds it no longer, and holding nothing but what a run puts there. Anything else is left alone.
void removeEndedRunFolders(const QString &folder, const timespec &before);
