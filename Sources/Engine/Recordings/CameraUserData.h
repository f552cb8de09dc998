#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The camera's vendor box (the last top-level udat of a recording) taken apart just far enough to
// keep a span of it: its text and byte records and child boxes whole, the GPS records of its GPSR
// box grouped by fix (each group starts at an RMC sentence, as the fixes playback shows do), and the
// 24-byte G-sensor samples of its SENS box. Everything else is carried as it was.
class CameraUserData
{
public:
    // The last top-level udat box of an MP4 file; none when it has none or the box is malformed.
    static std::optional<CameraUserData> read(const QString &path);
    // A whole box, header included.
    static std::optional<CameraUserData> parse(const QByteArray &box);

    // The fixes and samples whose share of the recording overlaps [from, to): of n samples over a
    // recording of the given length, sample i stands for [i, i + 1) * length / n, the slot in which
    // playback shows it. Times in any one unit.
    CameraUserData span(qint64 from, qint64 to, qint64 length) const;
    // The fixes and samples of next after these; the records and other boxes stay this box's.
    void append(const CameraUserData &next);

    // The box, header included; GPS records numbered from 0 again.
    QByteArray box() const;

    int fixCount() const { return int(_fixes.size()); }
    int gsensorCount() const { return int(_gsensor.size() / kGSensorRecordSize); }

    static constexpr int kGSensorRecordSize = 24;

private:
    struct Child {
        quint32 type = 0;
        QByteArray payload;  // empty for GPSR and SENS, which are written from the lists
    };

    QByteArray _textRecord;  // with its length field
    QByteArray _byteRecord;  // with its length field
    std::vector<Child> _children;
    QList<QByteArray> _fixes;  // the records of one fix each, as the file holds them
    QByteArray _gsensor;
    bool _hasGps = false;
    bool _hasGSensor = false;
};
