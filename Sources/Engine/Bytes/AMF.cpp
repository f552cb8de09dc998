/*
 * Encodes strings, numbers and booleans as AMF0 by appending to the caller's buffer. The putAMF
 * functions write a type marker and then the value; putParam first writes the name, which carries
 * no marker. The integers and markers go out through the big-endian writers in Bytes.
 */
#include "AMF.h"

#include "Bytes.h"
#include "ParserLogging.h"

#include <cstring>

namespace AMF {

namespace {

constexpr int kShortStringLimit = 0xFFFF;

// The longest prefix of at most limit bytes that does not split a UTF-8 sequence.
QByteArray cutAtCharacter(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    int cut = limit;
    // utf8[cut] is the first byte dropped. If a two-byte character fills positions 65534 and
    // 65535, byte 65535 is a continuation byte, so cut steps back to 65534 and the character goes
    // whole.
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}

}  // namespace

void writeAMFString(QByteArray &buffer, const QString &text)
{
    const QByteArray full = text.toUtf8();
    const QByteArray utf8 = cutAtCharacter(full, kShortStringLimit);
    if (utf8.size() < full.size())
        qCWarning(lcBytes, "AMF string of %d bytes cut to %d", int(full.size()), int(utf8.size()));
    Bytes::putInt16(buffer, qint16(quint16(utf8.size())));
    buffer.append(utf8);
}

void putAMFString(QByteArray &buffer, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Tested first, so the short form below never loses bytes to the cut.
    if (utf8.size() > kShortStringLimit) {
        Bytes::putInt8(buffer, 0x0C);
        Bytes::putInt32(buffer, qint32(utf8.size()));
        buffer.append(utf8);
        return;
    }
    Bytes::putInt8(buffer, 0x02);
    writeAMFString(buffer, text);
}

void putAMFDouble(QByteArray &buffer, double value)
{
    Bytes::putInt8(buffer, 0x00);
    qint64 bits = 0;
    // Copies the bit pattern, so 1.0 goes out as 3F F0 and six zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    Bytes::putInt64(buffer, bits);
}

void putAMFBool(QByteArray &buffer, bool value)
{
    Bytes::putInt8(buffer, 0x01);
    Bytes::putInt8(buffer, value ? 1 : 0);
}

void putParam(QByteArray &buffer, const QString &name, double value)
{
    writeAMFString(buffer, name);
    putAMFDouble(buffer, value);
}

void putParam(QByteArray &buffer, const QString &name, const QString &value)
{
    writeAMFString(buffer, name);
    putAMFString(buffer, value);
}

void putParam(QByteArray &buffer, const QString &name, bool value)
{
    writeAMFString(buffer, name);
    putAMFBool(buffer, value);
}

}  // namespace AMF
