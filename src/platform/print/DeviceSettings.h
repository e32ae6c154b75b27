#pragma once
// The settings record of the current printer: what a job is printed with. Changed only through
// the print dialog and the printer setup dialog.
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

struct DeviceSettings {
    QString printer;
    // Invalid for the printer's own default size.
    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The printing system's keyword of the paper source; empty for the printer's default.
    QString paperSource;
    int copies = 1;
    bool collate = false;
    // The last page comes out first.
    bool reverse = false;
    bool duplex = false;
    bool grayscale = false;
    // The printer's own options as the printing system names them: name, value, name, value...
    QStringList options;

    bool operator==(const DeviceSettings &) const = default;
};
