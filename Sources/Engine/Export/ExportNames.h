#pragma once

#include <QString>

// How an export's file names give its span: seconds from the start of the first recording, to
// the millisecond and without trailing zeros, e.g. "2.5s-6s".
QString exportSpanText(double from, double to);
