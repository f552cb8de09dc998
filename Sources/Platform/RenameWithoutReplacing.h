#pragma once

#include <QString>

// Renames from to to unless to exists, in one step where the file system allows it. False when
// to exists or the rename fails; from then stays where it was.
bool renameWithoutReplacing(const QString &from, const QString &to);
