#pragma once
// With word wrap off a paragraph of megabytes is one line, and Qt paints it by walking and
// drawing every glyph of it, clipped or not: most of a keystroke. Where the program has no way
// into Qt's own layout data (the build on Qt's public API), the editor's view is painted here
// instead, each such line from a layout of its own of the words in view, placed where the whole
// line has them; every other paragraph, selections and the cursor as Qt paints them.
#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QPointF>
#include <QRect>
#include <QTextBlock>

class QWidget;

// What the view's own painting reads of the editor.
struct ViewToPaint {
    QWidget *viewport = nullptr;
    QTextBlock firstVisible;
    QPointF contentOffset;
    QAbstractTextDocumentLayout::PaintContext context;
    QPalette palette;
    bool editable = false;
    bool selectableByKeyboard = false;
    bool overwriteMode = false;
    int cursorWidth = 1;
};

// Paints the part rect of the view, the paragraphs of more than hugeFrom characters (shown as
// one line each) from the words in view; false, painting nothing, where a paragraph in view
// holds what a part laid out alone may show otherwise (a tab, an input method's text, a
// character of a font of other heights) or the view is one this does not paint (a block's
// background, the background beyond the text).
bool paintShowingHugeLinesInPart(const ViewToPaint &view, const QRect &rect, qsizetype hugeFrom);
