/*
 * Feeds short hand-made byte strings to the bit reader and checks what comes out, from the header
 * fields to Exp-Golomb codes.
 */
#include "NALUnit.h"

#include <gtest/gtest.h>

namespace {

TEST(NALUnit, HeaderFieldsComeFromTheFirstByte)
{
    NALUnit unit(QByteArray::fromHex("6742"));
    EXPECT_EQ(unit.nalRefIdc(), 0x60);
    EXPECT_EQ(unit.nalType(), 7);
    EXPECT_EQ(unit.getByte(), 0x67);  // the header byte is also the first byte read
}

TEST(NALUnit, DropsEmulationPreventionAfterTwoZeros)
{
    NALUnit unit(QByteArray::fromHex("0000030100000300"));
    // Both 03 bytes are dropped, which leaves six bytes; the seventh zero is read past the end.
    const int expected[] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    for (int byte : expected)
        EXPECT_EQ(unit.getByte(), byte);
}

TEST(NALUnit, ReadsExpGolombCodes)
{
    // 1 | 010 | 011 | 00100 | 00111 | 0001000 -> 0, 1, 2, 3, 6, 7
    NALUnit unit(QByteArray::fromHex("a64388"));
    for (quint32 expected : {0u, 1u, 2u, 3u, 6u, 7u})
        EXPECT_EQ(unit.getUE(), expected);
}

TEST(NALUnit, ZeroBitsToTheEndEndTheCodeInsteadOfLooping)
{
    NALUnit unit(QByteArray(3, '\0'));
    EXPECT_EQ(unit.getUE(), 0u);
    NALUnit empty{QByteArray()};
    EXPECT_EQ(empty.getUE(), 0u);
}

TEST(NALUnit, WordsAndSkipsCountBits)
{
    NALUnit unit(QByteArray::fromHex("f0 0f"));
    // Of 1111 0000 0000 1111, two bits are skipped; the next four are 1100, the six after them
    // zeros, and then comes a 1.
    unit.skip(2);
    EXPECT_EQ(unit.getWord(4), 0xCu);
    EXPECT_EQ(unit.getWord(6), 0x00u);
    EXPECT_EQ(unit.getBit(), 1);
}

}  // namespace
