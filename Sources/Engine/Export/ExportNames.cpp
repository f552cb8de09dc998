/*
 * Builds the span part of export file names.
 */
#include "ExportNames.h"

namespace {

QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'f', 3);
    // 2.500 becomes 2.5; 10.000 stops at the point and keeps its 10.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('s');
}

}  // namespace

QString exportSpanText(double from, double to)
{
    return secondsText(from) + QLatin1Char('-') + secondsText(to);
}
