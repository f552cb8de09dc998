// The walk over media data without an index, on small streams built here: H.264-like pictures as
// length-prefixed NAL units with fixed-size sound frames between them.

#include "MP4MdatWalker.h"
#include "MP4MovieWriter.h"
#include "MP4Reader.h"
#include "Mp4Fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace mp4fixture;

namespace {

// Shared by the reference, the frame finder and sound(), which must agree on where one sound frame
// ends and the next begins.
constexpr int kSoundFrame = 6;

// Builds by hand what the walker is told about the stream. The cap of 200 bytes per video sample
// leaves room for the pictures made here: keyPicture() takes 16 + 66 = 82 bytes and picture()
// takes 36.
MP4RepairReference reference(bool withSound)
{
    MP4RepairReference ref;
    // Has to match the 4-byte prefix that nal() writes.
    ref.nalLengthSize = 4;
    // The reference's pictures start with a key slice, a plain slice or SEI.
    for (int type : {1, 5, 6})
        ref.firstNalTypes.set(size_t(type));
    // Type 7 is in neither set, which APictureMustStartAsTheReferencesDo depends on.
    for (int type : {1, 5, 6})
        ref.nalTypes.set(size_t(type));
    ref.video.present = true;
    ref.video.handler = quint32(fourCC("vide"));
    // 15360 ticks a second at 512 ticks a picture is 30 pictures a second; the MovieWriter test
    // reads both numbers back from the written index.
    ref.video.timeScale = 15360;
    ref.video.sampleDuration = 512;
    ref.video.maxSampleSize = 200;
    ref.video.sampleDescription = fullBox("stsd", be32(0));
    // Without sound the audio track keeps its defaults, although walk() still hands the walker a
    // frame finder.
    if (withSound) {
        ref.audio.present = true;
        ref.audio.handler = quint32(fourCC("soun"));
        ref.audio.timeScale = 48000;
        ref.audio.sampleDuration = 1024;
        ref.audio.fixedSampleSize = kSoundFrame;
        ref.audio.maxSampleSize = kSoundFrame;
        ref.audio.sampleDescription = fullBox("stsd", be32(0));
    }
    return ref;
}

// One NAL unit: its 4-byte length, a header of that type and a first payload byte whose top bit
// says whether the slice starts a picture.
QByteArray nal(int type, int payload, bool startsPicture = true)
{
    // An H.264 header keeps the unit type in its low five bits and the reference importance in the
    // two above, so type 5 gives 0x65.
    QByteArray unit(1, char(0x60 | type));
    // A slice opens with the number of its first macroblock in Exp-Golomb code, where a leading 1
    // bit means 0. 0x88 has that bit set and so begins a picture; 0x08 starts with zeros and so
    // continues one.
    unit.append(char(startsPicture ? 0x88 : 0x08));
    unit.append(QByteArray(payload, char(0x5A)));
    // The length leaves out its own four bytes: nal(1, 30) writes 32 and takes up 36.
    return be32(quint32(unit.size())) + unit;
}

// Two units that belong to one sample: an SEI unit of 16 bytes and the key slice of 66 after it.
QByteArray keyPicture() { return nal(6, 10) + nal(5, 60); }
QByteArray picture() { return nal(1, 30); }
// Sound frames start with a byte no length prefix of a picture here starts with.
QByteArray sound(int frames) { return QByteArray(frames * kSoundFrame, char(0x21)); }

struct Walked {
    MP4MdatWalk walk;
    QByteArray data;
};

// Walks the whole buffer in one go from offset 0, so offsets in the result are positions in data.
// The walker gets the finder by address, so the finder is declared first and outlives it.
Walked walk(const QByteArray &data, bool withSound)
{
    const MP4RepairReference ref = reference(withSound);
    MP4FixedSizeFrameFinder finder(kSoundFrame);
    MP4MdatWalker walker(ref, &finder);
    return {walker.walk(reinterpret_cast<const uchar *>(data.constData()), 0, data.size()), data};
}

// Reduces a walk to one letter per sample, so that a test can compare order and kind at once: K
// for a key picture, P for another picture, s for sound. The key flag is read for video samples
// alone.
std::vector<char> kinds(const MP4MdatWalk &walk)
{
    std::vector<char> found;
    for (const MP4RecoveredSample &sample : walk.samples)
        found.push_back(sample.video ? (sample.keyFrame ? 'K' : 'P') : 's');
    return found;
}

}  // namespace

TEST(MdatWalker, FindsPicturesAndSoundInTheirOrder)
{
    const QByteArray data = sound(2) + keyPicture() + sound(1) + picture() + picture() + sound(2);
    const Walked walked = walk(data, true);
    EXPECT_EQ(kinds(walked.walk), (std::vector<char>{'s', 's', 'K', 's', 'P', 'P', 's', 's'}));
    // Sample 2 follows the two sound frames. Its 82 bytes show that the SEI unit was joined to the
    // slice instead of being dropped or counted as a picture.
    EXPECT_EQ(walked.walk.samples[2].size, quint32(keyPicture().size()));
    EXPECT_EQ(walked.walk.end, data.size());
    EXPECT_EQ(walked.walk.skippedBytes, 0);
}

TEST(MdatWalker, StopsAtWhatIsCut)
{
    // The parts take 82, 6, 36 and 36 bytes, 160 in all, with the last picture starting at 124.
    const QByteArray whole = keyPicture() + sound(1) + picture() + picture();
    struct Case {
        const char *what;
        int cut;
        std::vector<char> expected;
    };
    // Cuts fall at 155, 126, 85, 20 and 88 bytes. A sample that isn't whole is left out while
    // those before it stay. At 20 the SEI unit is complete but just the length of the slice
    // follows, and an SEI unit alone makes no picture.
    const Case cases[] = {
        {"inside the last picture", whole.size() - 5, {'K', 's', 'P'}},
        {"inside a length prefix", whole.size() - picture().size() + 2, {'K', 's', 'P'}},
        {"inside a sound frame", keyPicture().size() + 3, {'K'}},
        {"inside the first picture's second unit", 20, {}},
        {"on a boundary", keyPicture().size() + kSoundFrame, {'K', 's'}},
    };
    for (const Case &c : cases) {
        const Walked walked = walk(whole.left(c.cut), true);
        EXPECT_EQ(kinds(walked.walk), c.expected) << c.what;
    }
}

TEST(MdatWalker, GarbageCostsOnlyWhatItTouches)
{
    // A fixed formula gives the same bytes on each run. The first four, 11, 48, 85 and 122, read
    // as a length far above the largest sample.
    QByteArray garbage;
    for (int i = 0; i < 700; ++i)
        garbage.append(char((i * 37 + 11) % 256));
    const QByteArray data = keyPicture() + picture() + garbage + picture() + keyPicture() + picture();
    const Walked walked = walk(data, false);
    EXPECT_EQ(kinds(walked.walk), (std::vector<char>{'K', 'P', 'P', 'K', 'P'}));
    // Exactly the 700 garbage bytes are lost: resuming any later would also cost the picture
    // behind them.
    EXPECT_EQ(walked.walk.skippedBytes, garbage.size());
    EXPECT_EQ(walked.walk.resyncs, 1);
}

TEST(MdatWalker, ZerosAndNoiseEndTheWalkWithoutPictures)
{
    // Repeatable as well, with values from 0 to 250.
    QByteArray noise;
    for (int i = 0; i < 5000; ++i)
        noise.append(char((i * 7919 + 13) % 251));
    for (const QByteArray &data : {QByteArray(), QByteArray(1 << 20, '\0'), noise}) {
        const Walked walked = walk(data, false);
        EXPECT_EQ(walked.walk.videoSamples, 0);
        // With no sample recovered, end stays at 0 even after a mebibyte of zeros, so it does not
        // tell how far the walk read.
        EXPECT_EQ(walked.walk.end, 0);
    }
}

TEST(MdatWalker, APictureMustStartAsTheReferencesDo)
{
    // A slice that continues a picture, or a unit of a type the reference never writes.
    for (const QByteArray &data : {nal(1, 30, false) + picture(), nal(7, 10) + picture()}) {
        // The first input has an allowed type but a clear top bit, the second a type outside the
        // reference's sets. Either way the unit is skipped and the picture after it is still
        // found.
        const Walked walked = walk(data, false);
        EXPECT_EQ(kinds(walked.walk), (std::vector<char>{'P'}));
        EXPECT_GT(walked.walk.skippedBytes, 0);
    }
}

// The repair reads long media data a window at a time: walked in windows of any width, each with
// its lookahead and going on where the last stopped, it gives what one walk over all of it gives.
TEST(MdatWalker, AWalkInWindowsFindsWhatOneWalkFinds)
{
    QByteArray garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append(char((i * 37 + 11) % 256));
    // A round is 82 + 12 + 36 + 6 + 36 = 172 bytes, and the garbage follows the eighth, so some
    // windows begin or end inside it.
    QByteArray data;
    for (int i = 0; i < 20; ++i)
        data += keyPicture() + sound(2) + picture() + sound(1) + picture() + (i == 7 ? garbage : QByteArray());
    const Walked whole = walk(data, true);
    const MP4RepairReference ref = reference(true);
    // From less than a length prefix to more than five rounds.
    for (const qint64 width : {1, 7, 64, 333, 1000}) {
        MP4FixedSizeFrameFinder finder(kSoundFrame);
        MP4MdatWalker walker(ref, &finder);
        std::vector<MP4RecoveredSample> samples;
        qint64 skipped = 0;
        for (qint64 at = 0; at < data.size();) {
            // The lookahead lets a sample that starts before stop be read to its end beyond it.
            const qint64 end = std::min<qint64>(data.size(), at + width + walker.lookahead());
            // The last window has nothing after it, so the walk has to go right to the end of the
            // data.
            const qint64 stop = end == data.size() ? end : at + width;
            const QByteArray window = data.mid(int(at), int(end - at));
            // The window's first byte lies at offset at in the whole data. Passing that keeps the
            // sample offsets absolute, as the comparison with the single walk needs.
            const MP4MdatWalk part = walker.walk(reinterpret_cast<const uchar *>(window.constData()), at, at, stop, end);
            samples.insert(samples.end(), part.samples.begin(), part.samples.end());
            skipped += part.skippedBytes;
            // A sample may run past stop, so the next window begins where this one really ended.
            // Reaching stop also guarantees progress: a smaller value could keep the loop going
            // forever.
            ASSERT_GE(part.stoppedAt, stop) << width;
            at = part.stoppedAt;
        }
        ASSERT_EQ(samples.size(), whole.walk.samples.size()) << width;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].offset, whole.walk.samples[i].offset) << width << " sample " << i;
            EXPECT_EQ(samples[i].size, whole.walk.samples[i].size) << width << " sample " << i;
            EXPECT_EQ(samples[i].video, whole.walk.samples[i].video) << width << " sample " << i;
        }
        EXPECT_EQ(skipped, whole.walk.skippedBytes) << width;
    }
}

TEST(MovieWriter, IndexesTheSamplesItIsGiven)
{
    const QByteArray data = sound(2) + keyPicture() + sound(1) + picture() + picture();
    const Walked walked = walk(data, true);
    const MP4RepairReference ref = reference(true);
    // The box size counts its own 8 bytes of length and name.
    const QByteArray head = ftyp() + be32(quint32(8 + data.size())) + QByteArray("mdat");
    // The walk's offsets count from the start of the media data; the size of head turns them into
    // file positions.
    QByteArray file = head + data + MP4MovieWriter::movie(ref, walked.walk.samples, quint64(head.size()));

    MP4Reader reader;
    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_EQ(reader.readFile(buffer), 0);
    EXPECT_EQ(reader.videoTimeScale, 15360);
    EXPECT_EQ(reader.videoSampleDuration, 512);
    // Sync samples are numbered from 1 within the video track: the key picture is the third sample
    // in the data but the first picture.
    EXPECT_EQ(reader.syncSamples, (std::vector<quint32>{1}));
    std::vector<std::pair<qint64, qint64>> video;
    std::vector<std::pair<qint64, qint64>> audio;
    for (const MP4Frame &frame : reader.readFrames())
        (frame.type == MP4Frame::kVideo ? video : audio).emplace_back(frame.offset, frame.size);
    std::sort(video.begin(), video.end());
    std::sort(audio.begin(), audio.end());
    const qint64 at = head.size();
    const qint64 key = keyPicture().size();
    const qint64 plain = picture().size();
    // The first picture lies behind two sound frames, the others behind three and the key picture.
    EXPECT_EQ(video, (std::vector<std::pair<qint64, qint64>>{
                         {at + 2 * kSoundFrame, key},
                         {at + 3 * kSoundFrame + key, plain},
                         {at + 3 * kSoundFrame + key + plain, plain}}));
    EXPECT_EQ(audio, (std::vector<std::pair<qint64, qint64>>{
                         {at, kSoundFrame}, {at + kSoundFrame, kSoundFrame}, {at + 2 * kSoundFrame + key, kSoundFrame}}));
}
