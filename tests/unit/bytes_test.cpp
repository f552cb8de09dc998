/*
 * Checks the byte-level helpers with small hand-written buffers: reading big-endian values through
 * IFBytesData and the static Bytes reader, dumping bytes as text with Hex, and writing integers
 * and AMF values. An IFBytesData carries its own position, while Bytes keeps one for the whole
 * process, so its reading test resets that before and after. Inputs and expected outputs are
 * largely hex strings, which lets a case be read byte by byte.
 */
#include "AMF.h"
#include "Bytes.h"
#include "Hex.h"
#include "IFBytesData.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(IFBytesData, ReadsBigEndianIntegers)
{
    struct Case {
        const char *bytes;
        int width;
        qint64 expected;
    };
    const Case cases[] = {
        {"00000100", 4, 256},
        {"fffe", 2, -2},
        {"ff", 1, -1},
        {"0000000100000000", 8, 4294967296LL},
        {"80000000", 4, qint64(INT32_MIN)},
        {"ffffffffffffffff", 8, -1},
    };
    for (const Case &c : cases) {
        IFBytesData data(hex(c.bytes));
        qint64 value = 0;
        switch (c.width) {
        case 1: value = data.getInt8(); break;
        case 2: value = data.getInt16(); break;
        case 4: value = data.getInt32(); break;
        case 8: value = data.getInt64(); break;
        }
        EXPECT_EQ(value, c.expected) << c.bytes;
        EXPECT_EQ(data.position(), quint64(c.width)) << c.bytes;
    }
}

TEST(IFBytesData, StringEndsAtTheFirstZeroByteAndAdvancesByTheCount)
{
    // The length is given because the text holds a zero byte, at which the plain constructor would
    // stop.
    IFBytesData data(QByteArray("mp4\0moov", 8));
    EXPECT_EQ(data.getString(4), QString("mp4"));
    EXPECT_EQ(data.position(), 4u);
    EXPECT_EQ(data.getString(4), QString("moov"));
}

TEST(IFBytesData, InvalidUtf8GivesNoneAndStillAdvances)
{
    IFBytesData data(hex("c328ff41"));
    EXPECT_FALSE(data.getString(3).has_value());
    EXPECT_EQ(data.position(), 3u);
}

TEST(IFBytesData, ReadPastTheEndThrowsAndLeavesThePosition)
{
    IFBytesData data(hex("0102030405"));
    data.skip(2);
    // Three bytes remain at position 2, one short of an int32; getBytes(3) then still gets them
    // all, because the failed reads moved nothing.
    EXPECT_THROW(data.getInt32(), BytesOutOfRange);
    EXPECT_EQ(data.position(), 2u);
    EXPECT_THROW(data.getBytes(4), std::out_of_range);
    EXPECT_EQ(data.getBytes(3), hex("030405"));
}

TEST(IFBytesData, SkipPastTheEndFailsOnlyAtTheNextRead)
{
    IFBytesData data(hex("0102"));
    data.skip(10);
    EXPECT_EQ(data.position(), 10u);
    EXPECT_THROW(data.getInt8(), BytesOutOfRange);
    data.reset();
    EXPECT_EQ(data.getInt8(), 1);
}

// Found by the byte cursor's fuzz target: two long skips overflowed a signed sum.
TEST(IFBytesData, SkipOfAnyLengthWrapsRoundThePositionWithoutOverflow)
{
    constexpr qint64 longest = std::numeric_limits<qint64>::max();
    IFBytesData data(hex("0102"));
    data.skip(longest);
    data.skip(longest);
    // 2 * (2^63 - 1) is 2^64 - 2, the unsigned form of -2; three more wraps round to 1.
    EXPECT_EQ(data.position(), quint64(-2));
    EXPECT_THROW(data.getInt8(), BytesOutOfRange);
    data.skip(3);
    EXPECT_EQ(data.position(), 1u);
    EXPECT_EQ(data.getInt8(), 2);
    // From position 2, the lowest qint64 lands at 2^63 + 2, far past the two bytes.
    data.skip(std::numeric_limits<qint64>::min());
    EXPECT_THROW(data.getInt8(), BytesOutOfRange);
}

TEST(IFBytesData, WindowKeepsPositionsButStopsAtItsEnd)
{
    IFBytesData data(hex("0001020304050607"));
    data.skip(2);
    IFBytesData window = data.window(4);
    EXPECT_EQ(window.position(), 2u);
    EXPECT_EQ(window.getInt16(), 0x0203);
    // The window ends at 2 + 4 = 6 and the position is 4, so two bytes are left although the
    // buffer has more.
    EXPECT_THROW(window.getInt32(), BytesOutOfRange);
    EXPECT_EQ(window.getInt16(), 0x0405);
    EXPECT_EQ(window.remaining(), 0u);
    // data itself still stands at 2 with six bytes left, since reading the window did not move it;
    // seven is one too many.
    EXPECT_THROW(data.window(7), BytesOutOfRange);
}

TEST(IFBytesData, GetBytesRangeCopiesWithoutMoving)
{
    IFBytesData data(hex("0a0b0c0d"));
    char out[2] = {};
    data.getBytes(out, 1, 2);
    EXPECT_EQ(QByteArray(out, 2), hex("0b0c"));
    EXPECT_EQ(data.position(), 0u);
    EXPECT_THROW(data.getBytes(out, 3, 2), BytesOutOfRange);
}

TEST(Hex, DumpsAShortBufferWithItsCharacterColumn)
{
    // The 13 bytes missing from the line of 16 are padded at three columns each. In the character
    // column 0a shows as a dot, 7f as itself.
    const QString expected = QString("\n00000000:  41 0a 7f ") + QString(13 * 3, ' ') + "  " + "A.\x7f" + "\n";
    EXPECT_EQ(Hex::hexString(hex("410a7f")), expected);
}

TEST(Hex, MaximumZeroGivesOnlyTheFirstHeader)
{
    EXPECT_EQ(Hex::hexString(hex("410a7f"), 0), QString("\n00000000:  "));
    EXPECT_EQ(Hex::hexString(QByteArray()), QString());
}

TEST(Hex, FullLinesEndWithTheNextLineHeader)
{
    // 17 bytes, one more than a line: 0x80 fills the first and shows as a dot, and Q starts the
    // second.
    const QByteArray bytes = QByteArray("ABCDEFGHIJKLMNO") + char(0x80) + "Q";
    const QString expected =
        "\n00000000:  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 80   ABCDEFGHIJKLMNO."
        "\n00000010:  51 " + QString(15 * 3, ' ') + "  Q\n";
    EXPECT_EQ(Hex::hexString(bytes), expected);
    EXPECT_EQ(Hex::hexString(bytes, 16),
              "\n00000000:  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 80   ABCDEFGHIJKLMNO."
              "\n00000010:  ");
}

TEST(Bytes, ReadsShareOneProcessWidePosition)
{
    Bytes::resetPosition();
    const QByteArray first = hex("00000100");
    const QByteArray second = hex("aabbccddfffe");
    EXPECT_EQ(Bytes::getInt32(first), 256);
    EXPECT_EQ(Bytes::position(), 4);
    // The position left at 4 by the first buffer applies to the second, so this reads fffe, its
    // last two bytes.
    EXPECT_EQ(Bytes::getInt16(second), -2);
    EXPECT_EQ(Bytes::position(), 6);
    EXPECT_THROW(Bytes::getInt8(second), BytesOutOfRange);
    EXPECT_EQ(Bytes::position(), 6);
    Bytes::resetPosition();
    Bytes::skip(1);
    EXPECT_EQ(Bytes::getBytes(second, 2), hex("bbcc"));
    Bytes::resetPosition();
}

TEST(Bytes, WritersAppendBigEndian)
{
    struct Case {
        void (*write)(QByteArray &);
        const char *expected;
    };
    const Case cases[] = {
        {[](QByteArray &b) { Bytes::putInt8(b, 0xAB); }, "ab"},
        {[](QByteArray &b) { Bytes::putInt16(b, -2); }, "fffe"},
        {[](QByteArray &b) { Bytes::putInt24(b, 0x123456); }, "123456"},
        {[](QByteArray &b) { Bytes::putInt32(b, 0x01020304); }, "01020304"},
        {[](QByteArray &b) { Bytes::putInt64(b, 1); }, "0000000000000001"},
        {[](QByteArray &b) { Bytes::putInt64(b, -2); }, "fffffffffffffffe"},
    };
    for (const Case &c : cases) {
        // The x already in the buffer shows that the writers append; mid(1) drops it before
        // comparing.
        QByteArray buffer("x");
        c.write(buffer);
        EXPECT_EQ(buffer.mid(1).toHex(), QByteArray(c.expected));
    }
}

TEST(AMF, EncodesValuesWithTheirMarkers)
{
    struct Case {
        void (*write)(QByteArray &);
        const char *expected;
    };
    // A value starts with a marker: 00 number, 01 boolean, 02 string with a two-byte length.
    // writeAMFString and the name in putParam have the length but no marker; the length counts
    // UTF-8 bytes, so hé gives 3.
    const Case cases[] = {
        {[](QByteArray &b) { AMF::putAMFBool(b, true); }, "0101"},
        {[](QByteArray &b) { AMF::putAMFBool(b, false); }, "0100"},
        {[](QByteArray &b) { AMF::putAMFDouble(b, 1.0); }, "003ff0000000000000"},
        {[](QByteArray &b) { AMF::writeAMFString(b, "hé"); }, "000368c3a9"},
        {[](QByteArray &b) { AMF::putAMFString(b, "ab"); }, "0200026162"},
        {[](QByteArray &b) { AMF::putParam(b, "w", 2.0); }, "000177004000000000000000"},
        {[](QByteArray &b) { AMF::putParam(b, "k", "v"); }, "00016b02000176"},
        {[](QByteArray &b) { AMF::putParam(b, "k", true); }, "00016b0101"},
    };
    for (const Case &c : cases) {
        QByteArray buffer;
        c.write(buffer);
        EXPECT_EQ(buffer.toHex(), QByteArray(c.expected));
    }
}

TEST(AMF, TextBeyondTheShortLengthFieldStaysConsistent)
{
    const QString longText = QString(70000, QChar(0xE9));  // two UTF-8 bytes each
    QByteArray name;
    AMF::writeAMFString(name, longText);
    const int length = (uchar(name[0]) << 8) | uchar(name[1]);
    // 140000 bytes do not fit the two-byte length, whose limit of 65535 would split a two-byte
    // character.
    EXPECT_EQ(length, 65534);  // cut before a character, not inside one
    EXPECT_EQ(name.size(), 2 + length);

    QByteArray value;
    AMF::putAMFString(value, longText);
    // The long form has marker 0c and a four-byte length, 0x000222e0 = 140000, so nothing is cut.
    EXPECT_EQ(value.left(5).toHex(), QByteArray("0c000222e0"));
    EXPECT_EQ(value.size(), 5 + 140000);
}

}  // namespace
