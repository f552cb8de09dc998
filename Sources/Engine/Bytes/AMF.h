#pragma once

#include <QByteArray>
#include <QString>

// AMF0 writers that append to a growable buffer.
namespace AMF {

// A 16-bit length and the UTF-8 bytes, no type marker. Text beyond 65535 bytes is cut at a
// character boundary, because the length field cannot say more.
void writeAMFString(QByteArray &buffer, const QString &text);
// Marker 0x02 and a short string; text beyond 65535 bytes becomes a long string (marker 0x0C,
// 32-bit length).
void putAMFString(QByteArray &buffer, const QString &text);
void putAMFDouble(QByteArray &buffer, double value);
void putAMFBool(QByteArray &buffer, bool value);

void putParam(QByteArray &buffer, const QString &name, double value);
void putParam(QByteArray &buffer, const QString &name, const QString &value);
void putParam(QByteArray &buffer, const QString &name, bool value);
// Keeps a string literal from choosing the bool overload.
inline void putParam(QByteArray &buffer, const QString &name, const char *value)
{
    putParam(buffer, name, QString::fromUtf8(value));
}

}  // namespace AMF
