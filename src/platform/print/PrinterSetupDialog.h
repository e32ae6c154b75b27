#pragma once
// The printer setup dialog: the choice among the installed printers, the paper sizes the chosen
// printer offers, its paper source where its driver offers one, and the orientation. Qt has no
// dialog that chooses the printer without printing, so this one is ours.
class Printer;
class QWidget;

class PrinterSetupDialog {
public:
    // Shows the dialog modally on the current printer (the default printer is looked up first,
    // before any dialog, when none is current). Confirming makes the choice current; true when
    // the user confirmed.
    bool Execute(QWidget *parent, Printer &printer);
};
