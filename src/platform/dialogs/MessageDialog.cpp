/*
 * Shows a modal message with a chosen set of buttons and returns the one that answered it.
 * showMessageDialog builds the dialog for a single question and runs execute, which centres it,
 * blocks in exec and then returns answer_. Whatever ends the dialog stores answer_ first, as the
 * result code of exec is ignored. The constructor fills buttons_ once, and layout, default button,
 * letter keys and Esc handling all work from that list.
 */
#include "platform/dialogs/MessageDialog.h"

#include "platform/app/AccessKeys.h"
#include "platform/app/WindowPlacement.h"
#include "platform/dialogs/DialogPlacement.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <climits>

namespace {

// A lone CR is a line break in our texts, as is CR LF.
QString withLineFeeds(QString text)
{
    // The pair goes first: "a\r\nb" becomes "a\nb", while replacing the lone CR first would leave
    // two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QRect primaryScreenArea()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    // Without a screen, a fixed area keeps the measuring and centring below working.
    return QRect(0, 0, 1024, 768);
}

} // namespace

MessageDialog::MessageDialog(const QString &text, const QList<MessageButton> &buttons,
                             QWidget *parent, std::optional<MessageButton> preferred)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Informationen"));
    setModal(true);

    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    text_ = new QLabel(this);
    // The font has to be set before the text is measured with its metrics further down.
    text_->setFont(QApplication::font("QMessageBoxLabel"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setText(withLineFeeds(text));
    // As wide as the longest wrapped line, and never wider than half the screen.
    const int maxWidth = primaryScreenArea().width() / 2;
    // Measures the text wrapped at maxWidth with practically no limit on height. On a screen 1920
    // wide, lines wrap at 960, and a short text yields a narrower label.
    const QRect needed = text_->fontMetrics().boundingRect(
        QRect(0, 0, maxWidth, INT_MAX / 2), Qt::AlignLeft | Qt::TextWordWrap, text_->text());
    text_->setFixedSize(std::min(needed.width(), maxWidth), needed.height());

    const auto offers = [&buttons](MessageButton which) { return buttons.contains(which); };
    const bool none = buttons.isEmpty();
    // The buttons stand in this fixed order, whatever order the caller lists them in, and a button
    // listed twice appears once. An empty list gets OK.
    if (offers(MessageButton::Yes))
        addButton(MessageButton::Yes, QStringLiteral("&Ja"));
    if (offers(MessageButton::No))
        addButton(MessageButton::No, QStringLiteral("&Nein"));
    if (offers(MessageButton::Ok) || none)
        addButton(MessageButton::Ok, QStringLiteral("OK"));
    if (offers(MessageButton::Cancel))
        addButton(MessageButton::Cancel, QStringLiteral("Abbrechen"));

    int buttonWidth = 0;
    for (const auto &[which, pushButton] : buttons_)
        buttonWidth = std::max(buttonWidth, pushButton->sizeHint().width());
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (const auto &[which, pushButton] : buttons_) {
        pushButton->setFixedWidth(buttonWidth);
        row->addWidget(pushButton);
    }
    row->addStretch(1);

    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(icon, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(text_, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(row, 1, 0, 1, 2);

    // The preferred button counts only if it is offered; then come OK, Yes and the first in the
    // row. With No and Cancel and no preference, No becomes the default.
    QPushButton *defaultButton = preferred ? button(*preferred) : nullptr;
    if (!defaultButton)
        defaultButton = button(MessageButton::Ok);
    if (!defaultButton)
        defaultButton = button(MessageButton::Yes);
    if (!defaultButton)
        defaultButton = buttons_.first().second;
    defaultButton->setDefault(true);
    // These are auto-default buttons, so Enter presses the one with the focus; the focus must
    // therefore start on the default button.
    defaultButton->setFocus();

    // Nothing here takes typed text, so a caption's letter works without Alt as well.
    QList<QAbstractButton *> offered;
    for (const auto &entry : buttons_)
        offered.append(entry.second);
    new AccessKeys(this, offered, AccessKeys::LettersAlone::Anywhere);
}

void MessageDialog::addButton(MessageButton which, const QString &caption)
{
    auto *pushButton = new QPushButton(caption, this);
    pushButton->setAutoDefault(true);
    connect(pushButton, &QPushButton::clicked, this, [this, which] { answerWith(which); });
    buttons_.append({which, pushButton});
}

QPushButton *MessageDialog::button(MessageButton which) const
{
    for (const auto &[offered, pushButton] : buttons_)
        if (offered == which)
            return pushButton;
    return nullptr;
}

QList<QPushButton *> MessageDialog::buttonsInOrder() const
{
    QList<QPushButton *> result;
    for (const auto &entry : buttons_)
        result.append(entry.second);
    return result;
}

// The button Esc presses: with Yes and No it is No, with Yes alone there is none.
QPushButton *MessageDialog::escapeButton() const
{
    for (MessageButton which : {MessageButton::Cancel, MessageButton::No, MessageButton::Ok})
        if (QPushButton *pushButton = button(which))
            return pushButton;
    return nullptr;
}

void MessageDialog::answerWith(MessageButton which)
{
    // Stored before done(), which ends the exec() that execute() is waiting in.
    answer_ = which;
    done(QDialog::Accepted);
}

// The close box ends here. Callers must expect Cancel even when they offered only Yes and No.
void MessageDialog::reject()
{
    answer_ = MessageButton::Cancel;
    QDialog::done(QDialog::Rejected);
}

void MessageDialog::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        // Esc presses the cancel button; only the close box answers Cancel regardless.
        if (QPushButton *pushButton = escapeButton())
            pushButton->click();
        // Returns even when no button was pressed: QDialog's own handling of Esc would call
        // reject() and answer Cancel.
        return;
    }
    QDialog::keyPressEvent(event);
}

MessageButton MessageDialog::execute()
{
    // Clears the answer of an earlier run.
    answer_ = MessageButton::Cancel;
    // Style, layout and size must be settled first, because centring works from the dialog's outer
    // size.
    ensurePolished();
    layout()->activate();
    adjustSize();
    const auto centre = [](QWidget *dialog) {
        moveDialogFrameTo(dialog, centredPosition(primaryScreenArea(), dialogOuterSize(dialog), 2));
    };
    centre(this);
    // The frame's real size may be known only once the window is on screen, so the same centring
    // is handed on for that moment too.
    placeWhenShown(this, centre);
    exec();
    return answer_;
}

MessageButton showMessageDialog(const QString &text, std::initializer_list<MessageButton> buttons,
                                QWidget *parent, std::optional<MessageButton> preferred)
{
    MessageDialog dialog(text, buttons, parent, preferred);
    return dialog.execute();
}
