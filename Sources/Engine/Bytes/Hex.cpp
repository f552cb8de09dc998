/*
 * Turns bytes into a text dump that starts on a new line and shows at most maximum bytes. The loop
 * finishes each full line and starts the next offset; a part line is closed after it.
 */
#include "Hex.h"

#include <algorithm>

namespace Hex {

namespace {

// Control bytes and bytes with the top bit set would garble a log line.
char printable(char c)
{
    // Bytes from 0x80 are negative as qint8, so one comparison catches them along with 0 to 13.
    return qint8(c) < 14 ? '.' : c;
}

}  // namespace

QString hexString(const QByteArray &bytes, quint64 maximum)
{
    if (bytes.isEmpty())
        return {};
    const quint64 n = std::min(maximum, quint64(bytes.size()));
    QByteArray text = "\n00000000:  ";
    for (quint64 i = 0; i < n; ++i) {
        text += QByteArray::number(uchar(bytes[int(i)]), 16).rightJustified(2, '0') + ' ';
        const quint64 j = i + 1;
        if (j % 16 == 0) {
            text += "  ";
            for (quint64 k = j - 16; k < j; ++k)
                text += printable(bytes[int(k)]);
            text += '\n' + QByteArray::number(j, 16).rightJustified(8, '0') + ":  ";
        } else if (j % 8 == 0) {
            text += ' ';
        }
    }
    // For 20 bytes r is 4 and bytes 16 to 19 form the last line; for 32 bytes r is 0 and the text
    // ends with a bare offset.
    const quint64 r = n % 16;
    if (r > 0) {
        text += QByteArray(int(3 * (16 - r)), ' ');
        text += "  ";
        for (quint64 k = n - r; k < n; ++k)
            text += printable(bytes[int(k)]);
        text += '\n';
    }
    return QString::fromLatin1(text);
}

QString hexString(const QByteArray &bytes)
{
    return hexString(bytes, quint64(bytes.size()));
}

}  // namespace Hex
