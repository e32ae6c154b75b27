#pragma once
// Paragraphs count as huge for the editor's layout from a length of the test's choosing: a few
// thousand characters, so that a run over the huge-paragraph paths is quick.
#include "platform/editor/DisplayedLineCounts.h"
#include "platform/editor/HugeParagraphLayout.h"

class HugeParagraphThreshold {
public:
    static void set(qsizetype characters) { HugeParagraphLayout::hugeFrom_ = characters; }
    // The program's own threshold again.
    static void reset() { HugeParagraphLayout::hugeFrom_ = DisplayedLineCounts::kHugeParagraph; }
};
