/*
 * Builds the search window shared by both dialogs and carries values between its controls and the
 * owner's public fields. Execute makes the window when needed, fills it from the fields and shows
 * it; the search buttons and closing copy the controls back. The owner watches the window through
 * a QPointer, since the window's parent may delete it first, while the window holds a plain
 * pointer that the owner clears before it goes. Controls are found by object name, so the names
 * given in the constructor must match those used for the copying.
 */
#include "platform/dialogs/FindReplaceDialogs.h"

#include "platform/dialogs/DialogPlacement.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The dialog window of both; it tells its owner when it closes, however that happens.
class SearchWindow : public QDialog {
public:
    SearchWindow(FindDialog *owner, bool replacing, QWidget *parent);

    // Abbrechen, Esc and the close box all reach this through reject(), so cancelling keeps what
    // was typed as well.
    void done(int result) override
    {
        // The owner reads controls and position before QDialog::done hides the window.
        if (owner_)
            owner_->closing();
        QDialog::done(result);
    }

    FindDialog *owner_;
};

namespace {

QLineEdit *textEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(FindDialog::maxTextLength);
    edit->setMinimumWidth(220);
    return edit;
}

QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(QLatin1String(name));
    return pushButton;
}

// Gives null when the window has no control of that name and type; the copying functions use this
// to tell whether there is a choice of direction.
template <typename Control> Control *control(const QDialog *window, const char *name)
{
    return window->findChild<Control *>(QLatin1String(name));
}

} // namespace

SearchWindow::SearchWindow(FindDialog *owner, bool replacing, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      owner_(owner)
{
    setWindowTitle(replacing ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));

    auto *fields = new QGridLayout;
    QLineEdit *findEdit = textEdit(this, "findEdit");
    auto *findLabel = new QLabel(QStringLiteral("Suchen &nach:"), this);
    findLabel->setBuddy(findEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findEdit, 0, 1);
    if (replacing) {
        QLineEdit *replaceEdit = textEdit(this, "replaceEdit");
        auto *replaceLabel = new QLabel(QStringLiteral("Ersetzen d&urch:"), this);
        replaceLabel->setBuddy(replaceEdit);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(replaceEdit, 1, 1);
    }

    auto *checks = new QVBoxLayout;
    auto *wholeWord = new QCheckBox(QStringLiteral("Nur &ganzes Wort"), this);
    wholeWord->setObjectName(QStringLiteral("wholeWordBox"));
    auto *matchCase = new QCheckBox(QStringLiteral("Groß-/&Kleinschreibung"), this);
    matchCase->setObjectName(QStringLiteral("matchCaseBox"));
    checks->addWidget(wholeWord);
    checks->addWidget(matchCase);
    checks->addStretch(1);
    auto *options = new QHBoxLayout;
    options->addLayout(checks);
    // Like the desktop's replace dialog, ours has no choice of direction.
    if (!replacing) {
        auto *direction = new QGroupBox(QStringLiteral("Richtung"), this);
        auto *directionLayout = new QHBoxLayout(direction);
        auto *up = new QRadioButton(QStringLiteral("Nach &oben"), direction);
        up->setObjectName(QStringLiteral("upButton"));
        auto *down = new QRadioButton(QStringLiteral("Nach &unten"), direction);
        down->setObjectName(QStringLiteral("downButton"));
        directionLayout->addWidget(up);
        directionLayout->addWidget(down);
        options->addWidget(direction);
    }

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);

    auto *buttons = new QVBoxLayout;
    QPushButton *findNext = button(this, QStringLiteral("&Weitersuchen"), "findNextButton");
    findNext->setDefault(true);
    buttons->addWidget(findNext);
    QList<QPushButton *> searching{findNext};
    if (replacing) {
        searching << button(this, QStringLiteral("&Ersetzen"), "replaceButton")
                  << button(this, QStringLiteral("&Alle ersetzen"), "replaceAllButton");
        buttons->addWidget(searching[1]);
        buttons->addWidget(searching[2]);
    }
    QPushButton *cancel = button(this, QStringLiteral("Abbrechen"), "cancelButton");
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto *main = new QHBoxLayout(this);
    // The window stays at the size its layout asks for, so only its position needs keeping.
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->addLayout(left);
    main->addLayout(buttons);

    // With nothing to search for, there is nothing to press.
    const auto enableSearching = [searching, findEdit] {
        for (QPushButton *pushButton : searching)
            pushButton->setEnabled(!findEdit->text().isEmpty());
    };
    // The lambda holds copies of the list and the field pointer, because it runs long after the
    // constructor has returned.
    connect(findEdit, &QLineEdit::textChanged, this, enableSearching);
    // An untouched field sends no textChanged, so the buttons of a new, empty window are disabled
    // by this call.
    enableSearching();
    for (QPushButton *pushButton : searching)
        connect(pushButton, &QPushButton::clicked, this, [this] {
            // The click only updates the kept values and leaves the window open. Qt calls slots in
            // the order they were connected, so one connected later to the same button finds the
            // values up to date.
            if (owner_)
                owner_->takeFromWindow();
        });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

FindDialog::~FindDialog()
{
    if (window_) {
        // The derived part of the owner is already gone here, so the window must not call back
        // while it is deleted. The cast holds because Execute puts nothing but a SearchWindow into
        // window_.
        static_cast<SearchWindow *>(window_.data())->owner_ = nullptr;
        delete window_;
    }
}

bool FindDialog::isOpen() const
{
    return window_ && window_->isVisible();
}

void FindDialog::Execute(QWidget *parent)
{
    // An open window keeps its parent and what the user has typed so far: neither the new parent
    // nor the kept values are applied to it.
    if (isOpen()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // Deleting empties the QPointer, so the next test builds a window under the new parent.
    // Connections made to the old window's buttons end with it.
    if (window_ && window_->parentWidget() != parent)
        delete window_;
    if (!window_)
        window_ = new SearchWindow(this, replacing_, parent);
    presetWindow();
    // pos() and move() both count the frame, so the window reopens exactly where it was closed.
    if (Position)
        window_->move(*Position);
    else
        placeStandardDialog(window_);
    window_->show();
}

void FindDialog::presetWindow()
{
    auto *findEdit = control<QLineEdit>(window_, "findEdit");
    // A changed text also sends textChanged, which sets the search buttons. Text over
    // maxTextLength is cut: of 300 characters the field takes 255, and the next copy back shortens
    // FindText to those.
    findEdit->setText(FindText);
    findEdit->selectAll();
    findEdit->setFocus();
    control<QCheckBox>(window_, "wholeWordBox")->setChecked(WholeWord);
    control<QCheckBox>(window_, "matchCaseBox")->setChecked(MatchCase);
    if (auto *down = control<QRadioButton>(window_, "downButton")) {
        down->setChecked(Down);
        // Qt refuses to uncheck the checked button of an exclusive pair. When Down turns false, it
        // is checking upButton that clears downButton, so both calls are needed.
        control<QRadioButton>(window_, "upButton")->setChecked(!Down);
    }
}

void FindDialog::takeFromWindow()
{
    FindText = control<QLineEdit>(window_, "findEdit")->text();
    WholeWord = control<QCheckBox>(window_, "wholeWordBox")->isChecked();
    MatchCase = control<QCheckBox>(window_, "matchCaseBox")->isChecked();
    // The replace window has no such button, and Down then keeps its value.
    if (auto *down = control<QRadioButton>(window_, "downButton"))
        Down = down->isChecked();
}

void FindDialog::closing()
{
    // A virtual call, so a ReplaceDialog saves its ReplaceText here too.
    takeFromWindow();
    Position = window_->pos();
}

void ReplaceDialog::presetWindow()
{
    // The base fills the shared controls and puts the focus in findEdit, where it stays.
    FindDialog::presetWindow();
    control<QLineEdit>(window(), "replaceEdit")->setText(ReplaceText);
}

void ReplaceDialog::takeFromWindow()
{
    FindDialog::takeFromWindow();
    ReplaceText = control<QLineEdit>(window(), "replaceEdit")->text();
}
