#pragma once

#include <QByteArray>

#include <vector>

// Builds MP4 boxes into a byte buffer: open a box, write its fields big-endian, close it, and the
// box's size is filled in when it closes. Boxes nest as open and close calls do.
class MP4BoxWriter
{
public:
    void open(const char (&type)[5]);
    // A full box: its version and 24-bit flags follow the header.
    void openFull(const char (&type)[5], quint8 version, quint32 flags);
    void close();

    void u8(quint8 value) { _bytes.append(char(value)); }
    void u16(quint16 value);
    void u32(quint32 value);
    void u64(quint64 value);
    void zeros(int count) { _bytes.append(count, '\0'); }
    void bytes(const QByteArray &value) { _bytes.append(value); }

    // The boxes written so far; every opened box must be closed first.
    const QByteArray &data() const { return _bytes; }

private:
    QByteArray _bytes;
    std::vector<int> _open;
};
