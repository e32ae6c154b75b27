#pragma once
// A main window, shown and active, working in a fresh temporary folder that is also the
// current one. Its dialogs script watches over the whole test: a modal dialog that no script
// answers fails the test instead of hanging it.
#include "rUziriruz.h"
#include "support/ActiveWindow.h"
#include "support/DialogScript.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ShownForm {
    QTemporaryDir folder;
    DialogScript dialogs;
    std::unique_ptr<TForm1> form;

    ShownForm()
    {
        QDir::setCurrent(folder.path());
        form = std::make_unique<TForm1>();
        form->show();
        makeActiveWindow(form.get());
    }
    ~ShownForm()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QDir::setCurrent(QDir::tempPath());
    }

    bool active() const { return QTest::qWaitForWindowActive(form.get()); }
    QString at(const QString &name) const { return folder.filePath(name); }
    // A label's text as it is shown.
    QString shown(const char *label) const
    {
        const auto *shown = form->findChild<QLabel *>(QString::fromLatin1(label));
        return shownText(shown->text(), shown->textFormat());
    }
};

// The base of the main window tests: a fresh shown window for every test function.
class ShownFormTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<ShownForm> fixture;
    TForm1 *form = nullptr;

    QString at(const QString &name) const { return fixture->at(name); }
    QString shown(const char *label) const { return fixture->shown(label); }

private slots:
    void init()
    {
        fixture = std::make_unique<ShownForm>();
        form = fixture->form.get();
        QVERIFY(fixture->active());
    }
    void cleanup()
    {
        fixture.reset();
        form = nullptr;
    }
};
