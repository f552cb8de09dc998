#pragma once

#include "RecFileUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

// The recording manager: reads recording file names into units, walks folders for recordings
// and sorts them. The telemetry of the open recording lives here too (RecFileManagerTelemetry.cpp).
// It has no lock: each user holds its own manager and calls it from one thread.
class RecFileManager
{
public:
    RecFileManager();

    // Always returns a unit; names the positional rules cannot read give a unit with no start
    // time, one channel and no type.
    RecFileUnitPtr ParserFileName(const QString &location);

    // Appends to output the "avi" files under filePath, descending at most depth folder levels.
    void ListUpFiles(QStringList &output, const QString &filePath, int depth);
    // True when at least one recording was found under the folders.
    bool LoadFile(const QList<QUrl> &folderUrls);

    QList<RecFileUnitPtr> getRecFiles() const { return arrayRecFiles; }
    QList<RecFileUnitPtr> getRecSortedFiles() const { return arraySortedRecFiles; }

    QList<RecFileUnitPtr> sortRecFile(const QList<RecFileUnitPtr> &files, bool ascending);
    // flags is indexed by recTypeNumber; a unit is kept when its flag is 1.
    void rearrangeList(const uint8_t flags[3]);

    bool sortDirection() const { return _sortDirection; }
    void setSortDirection(bool ascending) { _sortDirection = ascending; }

private:
    QList<RecFileUnitPtr> arrayRecFiles;
    QList<RecFileUnitPtr> arraySortedRecFiles;
    bool _sortDirection = true;
};
