#pragma once
// What the editor's layout holds of a huge paragraph for its next edit: the analysis to carry
// over it, and the paragraph's layout working from it (see layoutWorksFromKept).
#include "platform/editor/HugeParagraphLayout.h"
#include "support/FreshAnalysis.h"

#include <QTextDocument>

class HugeParagraphProbe {
public:
    static bool readyForEdits(const QTextBlock &block)
    {
        const auto *layout =
            qobject_cast<HugeParagraphLayout *>(block.document()->documentLayout());
        return layout && layout->analysis_.holdsFor(block) &&
               layoutWorksFromKept(layout->analysis_, block);
    }
};
