#pragma once
// Counting the displayed lines of a run of a document's blocks on the counting threads, the
// text copied out a part at a time: a copy of all of it at once would cost as much memory as
// the document's own text.
#include "platform/editor/ParagraphLines.h"

#include <vector>

class QTextDocument;
class WorkSteps;

// One count per block of [from, end), in order; blocks longer than hugeParagraph left at -1.
// work shows how long that takes.
std::vector<int> countBlocksOnThreads(const QTextDocument &document, int from, int end,
                                      const LineGeometry &geometry, qsizetype hugeParagraph,
                                      WorkSteps *work = nullptr);
