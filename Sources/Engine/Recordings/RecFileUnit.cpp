/*
 * Implements a recording unit's string and date accessors as locked copies, so one thread can set
 * a field while another reads it. The lock covers a single call: two getters in a row may see
 * values from before and after a change.
 */
#include "RecFileUnit.h"

#include <QUrl>

namespace {

// The return value is copied before the guard releases the lock, so callers never hold a reference
// into the unit.
template <typename T>
T guardedGet(std::mutex &lock, const T &field)
{
    std::lock_guard<std::mutex> guard(lock);
    return field;
}

template <typename T>
void guardedSet(std::mutex &lock, T &field, const T &value)
{
    std::lock_guard<std::mutex> guard(lock);
    field = value;
}

}  // namespace

QString RecFileUnit::filePath() const { return guardedGet(_lock, _filePath); }
void RecFileUnit::setFilePath(const QString &value) { guardedSet(_lock, _filePath, value); }

QString RecFileUnit::fileName() const { return guardedGet(_lock, _fileName); }
void RecFileUnit::setFileName(const QString &value) { guardedSet(_lock, _fileName, value); }

QString RecFileUnit::subfilePath() const { return guardedGet(_lock, _subfilePath); }
void RecFileUnit::setSubfilePath(const QString &value) { guardedSet(_lock, _subfilePath, value); }

QDateTime RecFileUnit::recTime() const { return guardedGet(_lock, _recTime); }
void RecFileUnit::setRecTime(const QDateTime &value) { guardedSet(_lock, _recTime, value); }

QString RecFileUnit::recType() const { return guardedGet(_lock, _recType); }
void RecFileUnit::setRecType(const QString &value) { guardedSet(_lock, _recType, value); }

QString RecFileUnit::localPath(const QString &location)
{
    if (location.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(location).toLocalFile();
    return location;
}
