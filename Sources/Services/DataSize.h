#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// A size as the window shows it, in the language's own form ("751 kB", "3.1 MB", "3,1 Mo"):
// units of 1024, one decimal below ten of a unit, whole numbers from there on.
QString displaySize(int64_t bytes, const QLocale &locale = QLocale());
