#pragma once
// A main window, shown and active, working in a fresh temporary folder that is also the
// current one.
#include "rUziriruz.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ShownForm {
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;

    ShownForm()
    {
        QDir::setCurrent(folder.path());
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::setActiveWindow(form.get());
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
