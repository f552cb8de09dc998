#pragma once

#include <QString>

#include <optional>

// The modes of the recordings list, in the order the window offers them.
enum class MediaType { all, always, event, parking, parkingEvent, manual };

// The word a file name must contain to belong to the mode; empty for all.
QString mediaTypeWord(MediaType type);
// The localisation key of the mode's label; empty for all.
const char *mediaTypeLabelKey(MediaType type);
// The case name ("all", "parkingEvent", ...), and back.
QString mediaTypeName(MediaType type);
std::optional<MediaType> mediaTypeFromName(const QString &name);
// The mode of a file by the words its last path component contains, none if it has none.
std::optional<MediaType> mediaTypeOfFileName(const QString &fileName);
