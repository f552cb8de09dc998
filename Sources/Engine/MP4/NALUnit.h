#pragma once

#include <QByteArray>

// A bit reader over one H.264 NAL unit, dropping emulation-prevention bytes as it goes.
class NALUnit
{
public:
    explicit NALUnit(const QByteArray &data);
    static NALUnit initWithData(const QByteArray &data) { return NALUnit(data); }

    int nalRefIdc() const { return _nalRefIdc; }
    int nalType() const { return _nalType; }

    // The next byte, or 0 once the unit is used up.
    quint8 getByte();
    int getBit();
    quint32 getWord(int bits);
    // An unsigned Exp-Golomb code; 0 when the code does not fit 32 bits or the unit ends first.
    quint32 getUE();
    void skip(int bits);

    bool atEnd() const { return _position >= _data.size() && _bitsLeft == 0; }

private:
    QByteArray _data;
    int _nalRefIdc = 0;
    int _nalType = 0;
    int _position = 0;
    int _zeroCount = 0;
    quint8 _current = 0;
    int _bitsLeft = 0;
};
