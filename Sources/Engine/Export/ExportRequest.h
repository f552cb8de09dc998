#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One recording of a span: its front file and, when the camera wrote one, its rear file.
struct ExportPiece {
    QString front;
    QString rear;  // empty when the recording has no rear channel
};

enum class CompositeLayout { PictureInPicture, SideBySide, Stacked };

// What to export: a span of one recording, or of consecutive recordings of one drive played as
// one, and where and how to write it.
struct ExportRequest {
    QList<ExportPiece> pieces;  // in play order; one for a single recording
    double from = 0;            // seconds from the start of the first piece
    double to = -1;             // seconds from the start of the first piece; below 0: to the end
    QString directory;          // the destination; files land here under their final names only when whole

    // Composite only.
    CompositeLayout layout = CompositeLayout::PictureInPicture;
    bool mirrorRear = false;
    bool overlay = true;        // date and time, speed, coordinates and mode burned in
    int width = 1920;
    QString speedUnit = QStringLiteral("km/h");  // "km/h", "mph" or "m/s"
};

// How a running export reports and is stopped. Both are called on the export's own thread.
struct ExportProgress {
    std::function<void(double fraction, double secondsLeft)> report;  // may be empty
    const std::atomic<bool> *cancel = nullptr;                        // set from any thread to stop

    bool cancelled() const { return cancel && cancel->load(); }
    void tell(double fraction, double secondsLeft) const
    {
        if (report)
            report(fraction, secondsLeft);
    }
};

// Cancelled or failed exports leave nothing behind in the destination; files lists what was written.
struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;      // one line, for the status area and standard error
    QStringList files;  // final paths, in the order written
    // The span written, in seconds on the pieces' timeline: an original copy starts at the key
    // frame at or before the asked start and ends with the picture that covers the asked end.
    double from = 0;
    double to = 0;
};
