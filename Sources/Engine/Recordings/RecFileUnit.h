#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// One recording as its file name describes it: the front (or only) channel file, the rear
// partner when it exists, the start time, the channel count and the mode.
// A null QString or an invalid QDateTime stands for "none".
class RecFileUnit
{
public:
    RecFileUnit() = default;
    RecFileUnit(const RecFileUnit &) = delete;
    RecFileUnit &operator=(const RecFileUnit &) = delete;

    QString filePath() const;
    void setFilePath(const QString &value);
    // The plain file path of a location as units keep it: a "file:" URL, or a path already.
    static QString localPath(const QString &location);

    QString fileName() const;
    void setFileName(const QString &value);

    QString subfilePath() const;
    void setSubfilePath(const QString &value);

    QDateTime recTime() const;
    void setRecTime(const QDateTime &value);

    QString recType() const;
    void setRecType(const QString &value);

    int64_t channelCount() const { return _channelCount.load(); }
    void setChannelCount(int64_t value) { _channelCount.store(value); }

    int32_t recTypeNumber() const { return _recTypeNumber.load(); }
    void setRecTypeNumber(int32_t value) { _recTypeNumber.store(value); }

    int64_t checked() const { return _checked.load(); }
    void setChecked(int64_t value) { _checked.store(value); }

    int64_t isPlaying() const { return _isPlaying.load(); }
    void setIsPlaying(int64_t value) { _isPlaying.store(value); }

private:
    // Guards the string and date fields so a reader never sees half of a written value.
    mutable std::mutex _lock;
    QString _filePath;
    QString _fileName;
    QString _subfilePath;
    QDateTime _recTime;
    std::atomic<int64_t> _channelCount{0};
    QString _recType;
    std::atomic<int32_t> _recTypeNumber{0};
    std::atomic<int64_t> _checked{0};
    std::atomic<int64_t> _isPlaying{0};
};

using RecFileUnitPtr = std::shared_ptr<RecFileUnit>;
