#pragma once

#include <QDateTime>
#include <QString>

// Where the archive lives and how it files recordings.
namespace archive {

// The preference that holds the archive folder.
inline constexpr char kFolderKey[] = "ArchiveFolder";

// The folder the preferences name, else "Tandem archive" in the user's videos folder.
QString defaultFolder();
void setDefaultFolder(const QString &folder);

// The index's database file inside the archive folder.
QString indexFile(const QString &root);

// The folder a recording starting then is filed in, relative to the archive: "YYYY/MM/DD" by
// the local date the camera names it with; "undated" without a start.
QString datedFolder(const QDateTime &start);

// A path relative to the archive folder, with forward slashes.
QString relativePath(const QString &root, const QString &absolutePath);

}  // namespace archive
