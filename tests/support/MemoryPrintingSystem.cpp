/*
 * Keeps print jobs as plain records instead of printing them. openJob appends a job and returns a
 * surface that holds only the system and the job's index, so what is drawn through it lands in the
 * system's own list and can be read back after the surface is gone. The system must outlive its
 * surfaces.
 */
#include "support/MemoryPrintingSystem.h"

#include "platform/app/Failures.h"

#include <new>

namespace {

class MemorySurface : public PrintSurface {
public:
    MemorySurface(MemoryPrintingSystem &system, std::size_t job) : system_(system), job_(job) {}

    int resolution() const override { return system_.resolution; }
    int pageWidth() const override { return system_.pageWidthUnits; }
    int pageHeight() const override { return system_.pageHeightUnits; }

    void drawText(QPoint topLeft, const QString &text, const FontDescription &font,
                  bool clearBrush) override
    {
        // Cleared before the throw, so one drawing fails, leaves no record, and the next succeeds.
        if (system_.failNextDrawing) {
            system_.failNextDrawing = false;
            throw std::bad_alloc();
        }
        // Pages count from 1 but drawings store an index from 0: with pages at 2, the drawing gets
        // page 1.
        job().drawings.push_back(
            {job().pages - 1, QRect(topLeft, QSize()), text, font, clearBrush, QSize()});
    }
    int textHeight(const QString &, const FontDescription &font) override
    {
        // The sign is dropped: -60 and 60 both give 60 + 65 / 6 = 70.
        return MemoryPrintingSystem::lineHeightOf(font.height < 0 ? -font.height : font.height);
    }
    void drawImage(const QRect &target, const QImage &image) override
    {
        job().drawings.push_back({job().pages - 1, target, QString(), {}, false, image.size()});
    }
    void newPage() override { ++job().pages; }
    void finish() override
    {
        // A refusal leaves the job unmarked and the counter unchanged.
        if (!system_.refusalText.isEmpty())
            throw PrinterFailure(system_.refusalText.toStdString());
        job().handedOver = true;
        ++*system_.handOvers;
    }
    void abandon() override { job().abandoned = true; }

private:
    // Looked up afresh each time, since a later openJob may reallocate the vector and leave a
    // stored reference dangling.
    MemoryPrintingSystem::Job &job() { return system_.jobs[job_]; }

    MemoryPrintingSystem &system_;
    std::size_t job_;
};

} // namespace

QStringList MemoryPrintingSystem::installedPrinters()
{
    ++printerListReads;
    return printers;
}

bool MemoryPrintingSystem::defaultSettings(const QString &printer, DeviceSettings &settings)
{
    // On false the caller's settings stay untouched.
    if (!printers.contains(printer) || withoutSettings.contains(printer))
        return false;
    settings = DeviceSettings{};
    settings.printer = printer;
    settings.pageSize = sizes.value(0);
    return true;
}

std::unique_ptr<PrintSurface> MemoryPrintingSystem::openJob(const DeviceSettings &settings,
                                                            const QString &title)
{
    if (!printers.contains(settings.printer) || notOpening.contains(settings.printer))
        return nullptr;
    jobs.push_back({settings, title, 1, {}, false, false});
    return std::make_unique<MemorySurface>(*this, jobs.size() - 1);
}
