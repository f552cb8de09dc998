#include "DataSize.h"

#include <algorithm>

QString displaySize(int64_t bytes, const QLocale &locale)
{
    double value = double(std::max<int64_t>(bytes, 0));
    int power = 0;
    while (value >= 1024 && power < 6) {
        value /= 1024;
        ++power;
    }
    // 9.96 of a unit would read "10.0": from there on the number is whole.
    const int decimals = power > 0 && value < 9.95 ? 1 : 0;
    return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
}
