#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryFile;

// The files of one export: each is written under a hidden temporary name in the destination and
// all are moved to their final names at the end, in order and never over an existing file. Until
// then, or when a move fails, every file of the export is removed again: the destination ends
// with all of them or with none.
class StagedFiles
{
public:
    explicit StagedFiles(const QString &directory);
    ~StagedFiles();

    // A new empty temporary file that becomes name when published; its path, or empty when it
    // cannot be made (error then says why).
    QString stage(const QString &name, QString *error);

    // Makes every file durable and moves it into place; on failure removes the files already
    // moved, says why and returns false.
    bool publish(QString *error);
    QStringList finalPaths() const;

private:
    struct Entry {
        QString finalPath;
        std::unique_ptr<QTemporaryFile> file;
    };
    QString _directory;
    std::vector<Entry> _entries;
};
