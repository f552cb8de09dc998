#pragma once

#include <QString>

// The one name rule of a repaired copy: the original's name with "_repaired" before the
// extension, in the same folder ("..._F_normal.mp4" gives "..._F_normal_repaired.mp4"). The
// channel letter stays where it is, so a repaired pair pairs as the original did, and a repaired
// channel pairs with its partner's original when that needed no repair.
QString repairedCopyPath(const QString &path);
// The original a repaired copy was made from; empty when the name is not a repaired copy's.
QString originalOfRepairedCopy(const QString &path);
