#pragma once

// Reads the frame number that tools/make-sample-card draws on every sample picture, from the
// picture at any size: a decoded frame, or a grab of a video view that the picture fills.
//
// The strip is one row of square blocks, each a fortieth of the picture's width, half a block
// from the top and left edges on a black backdrop: a white and a black block, the frame number's
// 14 bits from the highest down (white for 1), an even-parity block, a black and a white block.

#include <QImage>

#include <algorithm>
#include <cmath>

namespace framestrip {

constexpr int kBits = 14;
constexpr int kBlocks = kBits + 5;
constexpr double kBlocksPerWidth = 40;
// The blocks are square in a 16:9 picture.
constexpr double kBlocksPerHeight = kBlocksPerWidth * 9 / 16;

struct Block {
    int mean = 0;
    int spread = 0;  // brightest minus darkest pixel
};

// The middle half of a block each way, clear of the edges that scaling and compression blur.
inline Block readBlock(const QImage &image, int index)
{
    const double width = image.width() / kBlocksPerWidth;
    const double height = image.height() / kBlocksPerHeight;
    const double left = (index + 0.75) * width;
    const double top = 0.75 * height;
    const int x0 = int(std::lround(left));
    const int x1 = std::max(x0 + 1, int(std::lround(left + width / 2)));
    const int y0 = int(std::lround(top));
    const int y1 = std::max(y0 + 1, int(std::lround(top + height / 2)));
    int sum = 0;
    int lowest = 255;
    int highest = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int grey = qGray(image.pixel(x, y));
            sum += grey;
            lowest = std::min(lowest, grey);
            highest = std::max(highest, grey);
        }
    }
    return {sum / ((x1 - x0) * (y1 - y0)), highest - lowest};
}

}  // namespace framestrip

// The frame number (counted from 0 at the start of the recording) shown in the picture, or -1
// when there is no strip that reads cleanly and passes its checks.
inline int frameStripNumber(const QImage &image)
{
    using namespace framestrip;
    // Below about 3 pixels a block, scaling leaves no clean middle to read.
    if (image.isNull() || image.width() < 3 * kBlocksPerWidth || image.height() < 3 * kBlocksPerHeight)
        return -1;
    Block blocks[kBlocks];
    for (int i = 0; i < kBlocks; ++i)
        blocks[i] = readBlock(image, i);

    const Block &startWhite = blocks[0];
    const Block &startBlack = blocks[1];
    const Block &stopBlack = blocks[kBlocks - 2];
    const Block &stopWhite = blocks[kBlocks - 1];
    const int white = std::min(startWhite.mean, stopWhite.mean);
    const int black = std::max(startBlack.mean, stopBlack.mean);
    const int range = white - black;
    if (range < 96)
        return -1;
    // A block must be one level or the other, and even across its middle: anything else means
    // the strip is not where it should be, or is not there at all.
    auto level = [&](const Block &block) {
        if (block.spread > range / 2)
            return -1;
        if (block.mean >= white - range / 3)
            return 1;
        if (block.mean <= black + range / 3)
            return 0;
        return -1;
    };
    if (level(startWhite) != 1 || level(startBlack) != 0 || level(stopBlack) != 0 || level(stopWhite) != 1)
        return -1;

    int number = 0;
    int ones = 0;
    for (int i = 0; i <= kBits; ++i) {
        const int bit = level(blocks[2 + i]);
        if (bit < 0)
            return -1;
        ones += bit;
        if (i < kBits)
            number = number * 2 + bit;
    }
    return ones % 2 == 0 ? number : -1;
}
