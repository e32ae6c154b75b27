#include "platform/app/Application.h"

#include "document/ApplicationTitle.h"
#include "platform/app/Failures.h"
#include "platform/app/GermanTranslations.h"
#include "platform/app/Pictures.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include <ctime>

namespace {

QString titleFromProgramFile()
{
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    return QString::fromStdString(applicationTitleFromPath(path.toStdString()));
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("quillora"));
    // The file dialogs write their settings in the native format, others may in the INI
    // format: both go to the run's own folder.
    if (settings_.isValid())
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, settings_.path());
    // What killed runs left; a run that starts from now on is left alone, as is this one.
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    removeEndedRunFolders(QDir::tempPath(), now);
    setWindowIcon(appIcon());
    installGermanTranslations(*this);
}

QString Application::title()
{
    return titleFromProgramFile();
}

void Application::dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const PlatformFailure &failure) {
        showFailure(QString::fromStdString(failure.message()));
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so it must be caught before the general case to
        // get its own text.
        showFailure(QStringLiteral("Zu wenig Arbeitsspeicher"));
    } catch (const std::exception &failure) {
        showFailure(QString::fromLocal8Bit(failure.what()));
    }
}

void Application::showFailure(const QString &message)
{
    // No button or drag may stay held behind the box.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Read before the box exists, to serve as its parent; null when no window of the program is
    // active.
    QWidget *active = QApplication::activeWindow();
    const QString text = QString::fromStdString(failureBoxText(message.toStdString()));
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::NoButton, active);
    // File names and the system's texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
