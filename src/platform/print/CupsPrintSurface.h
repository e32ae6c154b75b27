#pragma once
// One CUPS job being drawn: Qt's CUPS engine draws it, at the printer's resolution, into a spool
// file of ours; finishing hands that file to CUPS with the job's options and checks CUPS's answer,
// and abandoning drops it. (Qt can neither abort a CUPS job once begun nor report a refusal.)
#include "platform/app/RunFolder.h"
#include "platform/print/PrintingSystem.h"

#include <QPainter>
#include <QPrinter>

class CupsPrintSurface : public PrintSurface {
public:
    // Drawn at resolution dots per inch. Null when Qt cannot begin the job; throws
    // PrinterFailure when its spool file cannot be written.
    static std::unique_ptr<CupsPrintSurface> begin(const DeviceSettings &settings,
                                                   const QString &title, int resolution);
    ~CupsPrintSurface() override;

    int resolution() const override;
    int pageWidth() const override { return page_.width(); }
    int pageHeight() const override { return page_.height(); }
    void drawText(QPoint topLeft, const QString &text, const FontDescription &font,
                  bool clearBrush) override;
    int textHeight(const QString &text, const FontDescription &font) override;
    void drawImage(const QRect &target, const QImage &image) override;
    void newPage() override;
    void finish() override;
    void abandon() override;

private:
    CupsPrintSurface(const DeviceSettings &settings, const QString &title, int resolution);
    // Throws when the spool file is not complete on disk.
    void checkSpoolFile() const;
    // The system's description of why the spool file cannot be written.
    QString spoolWriteError() const;
    void usePageFont(const FontDescription &font);

    DeviceSettings settings_;
    QString title_;
    RunFolder folder_; // removed by the next run should this one be killed
    QString spoolFile_;
    QPrinter printer_;
    QPainter painter_;
    QRect page_;
    FontDescription fontInUse_;
    bool fontSet_ = false;
};
