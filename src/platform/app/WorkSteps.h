#pragma once
// What a long piece of work tells whoever shows it, so that the code doing the work (the editor
// counting its lines) need not know how it is shown. LongWork shows it.
#include <functional>

class WorkSteps {
public:
    // The next step keeps this thread busy for about seconds, with no chance to show anything.
    virtual void beforeBlockingStep(double seconds, int percent) = 0;
    // Waits until done(milliseconds) says the work elsewhere is over, the window painted meanwhile.
    virtual void waitFor(const std::function<bool(int)> &done,
                         const std::function<int()> &percent) = 0;

protected:
    ~WorkSteps() = default;
};
