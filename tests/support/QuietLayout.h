#pragma once
// A plain-text layout that lays nothing out when told of a change: a paragraph's layout is left as
// the edit left it, as the editor's own layout leaves a huge paragraph for its carried analysis.
#include <QPlainTextDocumentLayout>

class QuietLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int, int, int) override {}
};
