#pragma once

#include "ArchiveIndex.h"

#include <QByteArray>
#include <QVector>

// A recording's route as the index stores it beside its fixes, so the map of a month reads one
// row a recording instead of every fix.
namespace archive_route {

// The stored route keeps at most one fix this many milliseconds apart, and the last.
constexpr int64_t kStoredStepMs = 5000;

// The fixes (in time order) kept at most one per stepMs from the first, with the last kept too.
QVector<ArchiveFix> thinned(const QVector<ArchiveFix> &fixes, int64_t stepMs);

// Fixes to and from the bytes the index keeps; bytes that do not read give no fixes.
QByteArray pack(const QVector<ArchiveFix> &fixes);
QVector<ArchiveFix> unpack(const char *data, int size);

}  // namespace archive_route
