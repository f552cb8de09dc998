// Where AAC raw data blocks end, told from the bitstream: checked against the sample sizes that
// ffmpeg's muxer wrote for encodings that use the coding tools a camera's encoder may pick.

#include "AacFrameFinder.h"
#include "AacRawBlock.h"
#include "MP4Frame.h"
#include "MP4Reader.h"
#include "MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Outcome = AacRawBlock::Outcome;

struct Encoding {
    const char *name;
    // An aevalsrc expression per channel, and what the encoder is told.
    const char *channels;
    int rate;
    QStringList options;
};

// Two seconds of sound: tones, noise, clicks that call for short windows, and levels loud enough
// for the escape codebook.
const Encoding kEncodings[] = {
    {"mono_48k", "0.5*sin(2*PI*440*t)", 48000, {"-b:a", "64k"}},
    {"stereo_loud_noise", "0.99*(random(0)*2-1)|0.9*sin(2*PI*97*t)+0.09*(random(1)*2-1)", 44100, {"-b:a", "320k"}},
    {"stereo_intensity_and_noise", "0.3*(random(0)*2-1)+0.2*sin(2*PI*5000*t)|0.3*(random(1)*2-1)+0.2*sin(2*PI*5000*t)",
     48000, {"-b:a", "24k", "-aac_is", "1", "-aac_pns", "1", "-aac_ms", "1"}},
    {"clicks", "if(lt(mod(t\\,0.3)\\,0.003)\\,0.9\\,0.01*sin(2*PI*200*t))", 48000, {"-b:a", "96k", "-aac_tns", "1"}},
    {"mono_8k", "0.4*sin(2*PI*300*t)+0.1*(random(0)*2-1)", 8000, {"-b:a", "16k"}},
    {"stereo_96k", "0.4*sin(2*PI*1000*t)|0.4*sin(2*PI*1500*t)", 96000, {"-b:a", "192k"}},
};

// Profiles that the bitstream walk leaves to the decoder.
const Encoding kDecoderOnly[] = {
    {"main_with_prediction", "0.5*sin(2*PI*440*t)", 48000, {"-profile:a", "aac_main", "-aac_pred", "1"}},
    {"long_term_prediction", "0.5*sin(2*PI*440*t)", 48000, {"-profile:a", "aac_ltp", "-aac_ltp", "1", "-strict", "-2"}},
};

struct Sound {
    QByteArray file;
    QByteArray config;
    std::vector<MP4Frame> frames;
};

void PrintTo(const Encoding &encoding, std::ostream *out)
{
    *out << encoding.name;
}

Sound encode(const Encoding &encoding)
{
    const QString source = QString("aevalsrc=exprs=%1:s=%2:d=2").arg(encoding.channels).arg(encoding.rate);
    const QString path = media::make(QString(encoding.name) + ".mp4",
                                     QStringList{"-f", "lavfi", "-i", source, "-c:a", "aac"} + encoding.options);
    Sound sound;
    if (path.isEmpty())
        return sound;
    MP4Reader reader;
    if (reader.readFile(path) != 0)
        return sound;
    sound.config = reader.audioDecoderBytes;
    for (const MP4Frame &frame : reader.readFrames()) {
        if (frame.type == MP4Frame::kAudio)
            sound.frames.push_back(frame);
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        sound.file = file.readAll();
    return sound;
}

const uchar *bytes(const Sound &sound, qint64 offset)
{
    return reinterpret_cast<const uchar *>(sound.file.constData()) + offset;
}

class EveryEncoding : public testing::TestWithParam<Encoding>
{
};

TEST_P(EveryEncoding, EachBlockEndsWhereTheIndexSaysAndNotAByteSooner)
{
    const Sound sound = encode(GetParam());
    ASSERT_GT(sound.frames.size(), 10u);
    const AacRawBlock block(sound.config);
    ASSERT_TRUE(block.isValid());
    for (size_t i = 0; i < sound.frames.size(); ++i) {
        const MP4Frame &frame = sound.frames[i];
        // What follows a block in the file does not change where it ends.
        const AacRawBlock::Result whole = block.measure(bytes(sound, frame.offset), sound.file.size() - frame.offset);
        ASSERT_EQ(whole.outcome, Outcome::Whole) << "frame " << i;
        ASSERT_EQ(whole.length, frame.size) << "frame " << i;
        EXPECT_EQ(block.measure(bytes(sound, frame.offset), frame.size - 1).outcome, Outcome::Malformed) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AacRawBlock, EveryEncoding, testing::ValuesIn(kEncodings),
                         [](const auto &info) { return std::string(info.param.name); });

// The frames of one sound run in the media data, as the repair walks them: the lengths the finder
// reports, up to the first frame that is not next to the one before it.
std::vector<qint64> walkRun(AacFrameFinder &finder, const Sound &sound, size_t *expected)
{
    const MP4Frame &first = sound.frames.front();
    size_t count = 1;
    while (count < sound.frames.size()
           && sound.frames[count].offset == sound.frames[count - 1].offset + sound.frames[count - 1].size)
        ++count;
    const MP4Frame &last = sound.frames[count - 1];
    *expected = count;
    finder.start(bytes(sound, first.offset), last.offset + last.size - first.offset);
    std::vector<qint64> lengths;
    for (MP4AudioFrameFinder::Frame frame = finder.next(); frame.found && frame.length > 0; frame = finder.next())
        lengths.push_back(frame.length);
    return lengths;
}

TEST(AacFrameFinder, WalksARunFromTheBitstreamAndLeavesOtherProfilesToTheDecoder)
{
    struct Case {
        const Encoding &encoding;
        bool alone;
    };
    for (const Case &test : {Case{kEncodings[0], true}, Case{kEncodings[1], true}, Case{kDecoderOnly[0], false},
                             Case{kDecoderOnly[1], false}}) {
        SCOPED_TRACE(test.encoding.name);
        const Sound sound = encode(test.encoding);
        ASSERT_GT(sound.frames.size(), 50u);
        AacFrameFinder finder(sound.config);
        ASSERT_TRUE(finder.isValid());
        size_t count = 0;
        const std::vector<qint64> lengths = walkRun(finder, sound, &count);
        ASSERT_GT(count, 10u);
        // The decoder cannot tell the last frame's end until something follows it.
        ASSERT_GE(lengths.size(), count - (test.alone ? 0 : 1));
        for (size_t i = 0; i + 1 < count; ++i)
            EXPECT_EQ(lengths[i], sound.frames[i].size) << "frame " << i;
        EXPECT_EQ(finder.walkedAlone(), test.alone);
    }
}

TEST(AacRawBlock, BytesThatAreNotABlockAreRefused)
{
    const AacRawBlock mono(QByteArray::fromHex("1188"));
    ASSERT_TRUE(mono.isValid());
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"zeros: one channel after another", QByteArray(64, '\0')},
        {"an end and nothing before it", QByteArray(64, char(0xFF))},
        {"a picture's first bytes", QByteArray::fromHex("0000001065888400ffff2a3c") + QByteArray(52, char(0x5A))},
        {"nothing", QByteArray()},
    };
    for (const auto &test : cases) {
        const AacRawBlock::Result result =
            mono.measure(reinterpret_cast<const uchar *>(test.data.constData()), test.data.size());
        EXPECT_EQ(result.outcome, Outcome::Malformed) << test.name;
    }
}

// A block of bits written out: "0" and "1", anything else ignored; padded with zeros to a byte.
QByteArray bits(const QString &written)
{
    QByteArray out;
    int count = 0;
    for (const QChar bit : written) {
        if (bit != '0' && bit != '1')
            continue;
        if (count % 8 == 0)
            out.append('\0');
        if (bit == '1')
            out[out.size() - 1] = char(uchar(out.back()) | (0x80 >> (count % 8)));
        ++count;
    }
    return out;
}

// A silent mono block (no bands) followed by fill elements of no bytes, then the end: however
// long the fill, nothing is read past the longest block a stream may hold.
TEST(AacRawBlock, FillNeverCarriesABlockPastItsLongestLength)
{
    const AacRawBlock mono(QByteArray::fromHex("1188"));
    const QString silent = QStringLiteral("000 0000 00000000 0 00 0 000000 0 0 0 0");
    const QString fill = QStringLiteral("110 0000 ");
    for (const int fills : {0, 100, 10000}) {
        const QByteArray block = bits(silent + fill.repeated(fills) + QStringLiteral("111"));
        const AacRawBlock::Result result =
            mono.measure(reinterpret_cast<const uchar *>(block.constData()), block.size());
        if (block.size() <= AacRawBlock::kMaxBlockBytes) {
            EXPECT_EQ(result.outcome, Outcome::Whole) << fills << " fills";
            EXPECT_EQ(result.length, block.size()) << fills << " fills";
        } else {
            EXPECT_EQ(result.outcome, Outcome::Malformed) << fills << " fills";
        }
    }
}

TEST(AacRawBlock, WalksLowComplexityStreamsOfOneOrTwoChannelsOnly)
{
    const struct {
        const char *name;
        const char *config;
        bool walked;
    } cases[] = {
        {"low complexity, 48 kHz, mono", "1188", true},
        {"low complexity, 44.1 kHz, stereo", "1210", true},
        {"high efficiency around a 24 kHz core", "2b1188", true},
        {"main profile", "0988", false},
        {"six channels", "11b0", false},
        {"960-line frames", "118c", false},
        {"a frequency given outright", "17800000", false},
        {"no configuration", "", false},
    };
    for (const auto &test : cases)
        EXPECT_EQ(AacRawBlock(QByteArray::fromHex(test.config)).isValid(), test.walked) << test.name;
}

}  // namespace
