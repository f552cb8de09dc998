/*
 * Turns a NAL unit into a stream of bits: getBit refills from getByte, while getWord, getUE and
 * skip draw on getBit. The constructor decodes the header without consuming it, so reading starts
 * at byte 0.
 */
#include "NALUnit.h"

NALUnit::NALUnit(const QByteArray &data)
    : _data(data)
{
    if (!_data.isEmpty()) {
        const quint8 header = quint8(_data[0]);
        _nalRefIdc = header & 0x60;
        _nalType = header & 0x1F;
    }
}

quint8 NALUnit::getByte()
{
    if (_position >= _data.size())
        return 0;
    quint8 byte = quint8(_data[_position++]);
    // In 00 00 03 01 the 03 is dropped and the caller gets 00 00 01.
    if (_zeroCount >= 2 && byte == 0x03) {
        _zeroCount = 0;
        if (_position >= _data.size())
            return 0;
        byte = quint8(_data[_position++]);
    }
    _zeroCount = byte == 0 ? _zeroCount + 1 : 0;
    return byte;
}

int NALUnit::getBit()
{
    if (_bitsLeft == 0) {
        _current = getByte();
        _bitsLeft = 8;
    }
    --_bitsLeft;
    return (_current >> _bitsLeft) & 1;
}

quint32 NALUnit::getWord(int bits)
{
    quint32 value = 0;
    for (int i = 0; i < bits; ++i)
        value = (value << 1) | quint32(getBit());
    return value;
}

quint32 NALUnit::getUE()
{
    // Past the end every bit reads as zero, so the count of leading zeros needs a limit.
    int zeros = 0;
    while (getBit() == 0) {
        if (++zeros > 31 || atEnd())
            return 0;
    }
    // Bits 00101 give two zeros, then 01, so 1 + 3 = 4.
    return getWord(zeros) + ((quint32(1) << zeros) - 1);
}

void NALUnit::skip(int bits)
{
    for (int i = 0; i < bits; ++i)
        getBit();
}
