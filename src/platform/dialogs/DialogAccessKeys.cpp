/*
 * Collects the captions that carry a mnemonic from a dialog's child widgets, passes them as one
 * list to withAutomaticAccelerators, and writes back those that come out different. The list's
 * order settles who keeps a letter, so visible controls are put ahead of hidden ones. A keeper
 * object owned by the dialog repeats this pass on each show of the dialog and after clicks on its
 * buttons; separateAccessKeys runs the same pass once, directly.
 */
#include "platform/dialogs/DialogAccessKeys.h"

#include "platform/app/MenuAccelerators.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace {

// A control whose caption carries an access key, and how to read and set that caption.
struct Captioned {
    QWidget *control;
    std::function<QString()> caption;
    std::function<void(const QString &)> setCaption;
};

QList<Captioned> captionedControls(QWidget *dialog)
{
    QList<Captioned> shown;
    QList<Captioned> hidden;
    for (QWidget *control : dialog->findChildren<QWidget *>()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(control)) {
            for (int i = 0; i < tabs->count(); ++i) {
                // The closures hold the tab's index, so an entry is good only until tabs are
                // added, removed or moved; each pass builds the list afresh.
                Captioned tab{tabs, [tabs, i] { return tabs->tabText(i); },
                              [tabs, i](const QString &text) { tabs->setTabText(i, text); }};
                if (!QKeySequence::mnemonic(tab.caption()).isEmpty())
                    (tabs->isVisible() ? shown : hidden) << tab;
            }
            continue;
        }
        Captioned entry{control, {}, {}};
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            entry.caption = [button] { return button->text(); };
            entry.setCaption = [button](const QString &text) { button->setText(text); };
        } else if (auto *label = qobject_cast<QLabel *>(control); label && label->buddy()) {
            entry.caption = [label] { return label->text(); };
            entry.setCaption = [label](const QString &text) { label->setText(text); };
        } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
            entry.caption = [group] { return group->title(); };
            entry.setCaption = [group](const QString &text) { group->setTitle(text); };
        } else {
            continue;
        }
        // A caption without a mnemonic stays out of the list, so it is not given a letter here.
        if (QKeySequence::mnemonic(entry.caption()).isEmpty())
            continue;
        (control->isVisible() ? shown : hidden) << entry;
    }
    return shown + hidden;
}

void separate(QWidget *dialog)
{
    const QList<Captioned> controls = captionedControls(dialog);
    QStringList captions;
    for (const Captioned &entry : controls)
        captions << entry.caption();
    // The result is matched to the controls by index, so it must keep the order and length of
    // captions.
    const QStringList apart = withAutomaticAccelerators(captions);
    for (qsizetype i = 0; i < controls.size(); ++i)
        if (apart[i] != captions[i])
            controls[i].setCaption(apart[i]);
}

class AccessKeyKeeper : public QObject {
public:
    explicit AccessKeyKeeper(QWidget *dialog) : QObject(dialog), dialog_(dialog)
    {
        dialog->installEventFilter(this);
        // Only buttons that exist now are connected; captions changed by one added later wait for
        // the next show or a call of separateAccessKeys.
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            // Connected after the dialog's own handling of the click, which may set captions.
            connect(button, &QAbstractButton::clicked, this, [this] { separate(dialog_); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog_ && event->type() == QEvent::Show)
            separate(dialog_);
        // The event is only observed; returning true would keep it from the dialog.
        return false;
    }

private:
    QWidget *dialog_;
};

} // namespace

void keepAccessKeysApart(QWidget *dialog)
{
    // The name marks a dialog that already has its keeper, so a repeated call adds no second
    // filter or connections.
    const QString name = QStringLiteral("accessKeyKeeper");
    if (!dialog->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        (new AccessKeyKeeper(dialog))->setObjectName(name);
}

void separateAccessKeys(QWidget *dialog)
{
    separate(dialog);
}
