/*
 * Checks MP4Reader on small movie files put together from box helpers. A test builds the bytes,
 * gives them to readData() for the in-memory walk or to readFile() for the walk over a device,
 * then checks the reader's public fields and the frame list from readFrames(). The walk has to
 * come first, since readFrames() works from the sample tables it left in those fields; one test
 * fills the fields by hand instead. Many tests run a table of cases through both walks with an
 * onDisk flag, so that the two cannot drift apart. Expected offsets and times are worked out from
 * the built tables, so a changed fixture needs new numbers.
 */
#include "MP4Reader.h"

#include "Mp4Fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mp4fixture;

namespace {

// The example track of the frame index: one stsc run of two samples per chunk over chunks at
// 1000 and 5000, sizes 10, 20, 30, 40, time scale 1000, duration 125.
QByteArray exampleVideoTrack(quint32 timeScale = 1000)
{
    // Sample 2 starts at 1000 + 10 = 1010 and sample 4 at 5000 + 30 = 5030. The ctts runs of 1, 2
    // and 1 samples spread to 250, 125, 125, 0. The stss numbers count from 1, so the first sample
    // of each chunk is a sync sample.
    return trak("vide", timeScale,
                stsd0() + stsc({{1, 2}}) + stco({1000, 5000}) + stss({1, 3}) + stsz({10, 20, 30, 40})
                    + stts({{4, 125}}) + ctts({{1, 250}, {2, 125}, {1, 0}}));
}

QByteArray audioTrack(quint32 timeScale, const QByteArray &tables)
{
    // The tables are joined on as raw bytes, so a caller can leave some out, or all of them, and
    // still get a sound track.
    return trak("soun", timeScale, stsd0() + tables);
}

MP4Reader readBytes(const QByteArray &bytes)
{
    // The status of readData() is dropped here; tests that need it call the reader themselves. The
    // IFBytesData is gone on return, so a later readFrames() has to work from what the reader
    // holds.
    MP4Reader reader;
    IFBytesData data(bytes);
    reader.readData(data);
    return reader;
}

// A device that records which byte ranges were read, to show what the file walk skips.
class RecordingBuffer : public QBuffer
{
public:
    // Half-open ranges [start, end) in the order of the reads.
    std::vector<std::pair<qint64, qint64>> reads;

protected:
    // QIODevice moves its position only after readData() returns, so pos() is still the start of
    // this read. A call that gives no bytes, at the end or on an error, leaves no range.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 start = pos();
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0)
            reads.emplace_back(start, start + n);
        return n;
    }
};

// Both out parameters may be null. The device lives only in this function, so the returned reader
// is used after its file is gone, which shows that readFrames() needs no further reading.
MP4Reader readDevice(const QByteArray &bytes, int *result = nullptr,
                     std::vector<std::pair<qint64, qint64>> *reads = nullptr)
{
    RecordingBuffer device;
    device.setData(bytes);
    // Unbuffered keeps QIODevice from reading ahead; otherwise the recorded ranges could be wider
    // than what the walk asked for.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    MP4Reader reader;
    // The tests pin these results: 0 for a walk that ended normally, even at a broken box, -1 for
    // a path that cannot be opened as a file, -2 for a start that is not accepted, -3 for a moov
    // over the size cap and -4 for boxes nested too deep.
    const int status = reader.readFile(device);
    if (result)
        *result = status;
    if (reads)
        *reads = device.reads;
    return reader;
}

class MP4ReaderTest : public ::testing::Test
{
protected:
    // Quiet, as tandem-cli runs the parser by default.
    void SetUp() override
    {
        // The rules hold for the whole process and each call replaces the rules set before, so a
        // test may change them without touching the next one.
        QLoggingCategory::setFilterRules("tandem.*=false");
    }
    void TearDown() override
    {
        QLoggingCategory::setFilterRules("");
    }
};

TEST_F(MP4ReaderTest, PicksTelemetryOutOfTheLastUdat)
{
    const QByteArray head = ftyp() + mdat(100);
    const QByteArray moov = box("moov", {exampleVideoTrack()});
    const QByteArray first = udat(fwvr() + box("GPSR", "gps-1") + box("SENS", "sens-1"), 16);
    const QByteArray second = udat(box("GPSR", "gps-2"));

    MP4Reader one = readBytes(head + moov + first);
    EXPECT_EQ(one.GPSRBytes, QByteArray("gps-1"));
    EXPECT_EQ(one.SENSBytes, QByteArray("sens-1"));
    // The offsets name the first byte of a box's header, not of its payload: mdat follows ftyp
    // directly, so its offset is the size of ftyp.
    EXPECT_EQ(one.mdatOffset, ftyp().size());
    EXPECT_EQ(one.moovOffset, head.size());
    EXPECT_EQ(one.udatOffset, head.size() + moov.size());
    EXPECT_TRUE(one.hasVideo);

    // The last udat replaces the earlier one as a whole. The second has no SENS, so SENSBytes ends
    // without a value instead of keeping sens-1 from the first.
    MP4Reader two = readBytes(head + moov + first + second);
    EXPECT_EQ(two.GPSRBytes, QByteArray("gps-2"));
    EXPECT_FALSE(two.SENSBytes.has_value());
    EXPECT_EQ(two.udatOffset, head.size() + moov.size() + first.size());
}

TEST_F(MP4ReaderTest, ReadsTrackPropertiesFromTheSampleTables)
{
    const QByteArray audio = audioTrack(44100, stsc({{1, 1}}) + stco({200}) + stsz({6}) + stts({{1, 2048}}));
    // The two tracks differ in time scale, sample duration and sizes, so a value stored for the
    // wrong track shows up below.
    MP4Reader reader = readBytes(ftyp() + box("moov", {exampleVideoTrack(), audio}));
    EXPECT_TRUE(reader.hasVideo);
    EXPECT_TRUE(reader.hasAudio);
    EXPECT_EQ(reader.videoTimeScale, 1000);
    EXPECT_EQ(reader.audioTimeScale, 44100);
    EXPECT_EQ(reader.videoSampleDuration, 125);
    EXPECT_EQ(reader.audioSampleDuration, 2048);
    EXPECT_EQ(reader.videoSampleCount, 4);
    // Chunk offsets are held in 64 bits although stco stores 32, so that stco and co64 can fill
    // the same list.
    EXPECT_EQ(reader.videoChunkOffsets, (std::vector<quint64>{1000, 5000}));
    EXPECT_EQ(reader.audioSamples, (std::vector<quint32>{6}));
    EXPECT_EQ(reader.syncSamples, (std::vector<quint32>{1, 3}));
    // Composition times stay as runs: three entries, though they cover four samples. readFrames()
    // spreads them over the samples.
    EXPECT_EQ(reader.compositionTimes.size(), 3u);
}

TEST_F(MP4ReaderTest, OnlyTheFirstThreeTracksAreRead)
{
    const QByteArray sound = audioTrack(48000, {});
    // Video in third place is still found. With one more sound track before it, it becomes the
    // fourth and is passed over, while hasAudio is set from the tracks ahead of it.
    MP4Reader three = readBytes(ftyp() + box("moov", {sound, sound, exampleVideoTrack()}));
    EXPECT_TRUE(three.hasVideo);
    MP4Reader four = readBytes(ftyp() + box("moov", {sound, sound, sound, exampleVideoTrack()}));
    EXPECT_TRUE(four.hasAudio);
    EXPECT_FALSE(four.hasVideo);
}

TEST_F(MP4ReaderTest, WithoutMoovOnlyTelemetryIsFound)
{
    MP4Reader reader = readBytes(ftyp() + mdat(10) + udat(box("SENS", QByteArray(48, '\1'))));
    EXPECT_FALSE(reader.hasVideo);
    EXPECT_FALSE(reader.hasAudio);
    // With no track to read, these fields keep their starting values, so 125 and 1 here are
    // defaults and not something found in the file.
    EXPECT_EQ(reader.videoSampleDuration, 125);
    EXPECT_EQ(reader.audioCodecType, 1);
    EXPECT_TRUE(reader.readFrames().empty());
    EXPECT_EQ(reader.SENSBytes->size(), 48);
    EXPECT_FALSE(reader.GPSRBytes.has_value());
}

TEST_F(MP4ReaderTest, AFileNotStartingWithFtypKeepsEveryDefault)
{
    // The moov and the udat are well formed; only the type of the first box keeps them from being
    // read. Compare the QuickTime test below, where moov, mdat, wide or free may come first.
    const QByteArray bytes = box("junk") + box("moov", {exampleVideoTrack()}) + udat(box("GPSR", "x"));
    MP4Reader reader = readBytes(bytes);
    EXPECT_FALSE(reader.startsWithFtyp);
    EXPECT_FALSE(reader.hasVideo);
    EXPECT_FALSE(reader.GPSRBytes.has_value());
    int result = 0;
    readDevice(bytes, &result);
    EXPECT_EQ(result, -2);
    // An empty file has no first box at all and gives the same result as a wrong one.
    readDevice(QByteArray(), &result);
    EXPECT_EQ(result, -2);
}

// Older QuickTime files have no ftyp; they start with the movie, the media data or free space.
TEST_F(MP4ReaderTest, QuickTimeFilesWithoutFtypAreRead)
{
    const QByteArray moov = box("moov", {exampleVideoTrack()});
    const QByteArray telemetry = udat(box("GPSR", "g"));
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 moovOffset;
    };
    // The offsets add up the boxes before moov, each with an 8-byte header: mdat(8) takes 16
    // bytes, an empty wide adds 8 to make 24, and free with three bytes of payload takes 11.
    const Case cases[] = {
        {"moov first", moov + mdat(8) + telemetry, 0},
        {"mdat first", mdat(8) + moov + telemetry, 16},
        {"wide first", box("wide") + mdat(8) + moov + telemetry, 24},
        {"free first", box("free", "pad") + moov + telemetry, 11},
    };
    for (const Case &c : cases) {
        for (int onDisk = 0; onDisk < 2; ++onDisk) {
            // No test expects -9, so a status that was never written cannot pass for a real one.
            int result = -9;
            MP4Reader reader;
            if (onDisk) {
                reader = readDevice(c.bytes, &result);
            } else {
                IFBytesData data(c.bytes);
                result = reader.readData(data);
            }
            const std::string label = std::string(c.name) + (onDisk ? " (file)" : " (memory)");
            EXPECT_EQ(result, 0) << label;
            // A result of 0 does not imply startsWithFtyp: the flag tells only whether the box was
            // there, and these files are read without it.
            EXPECT_FALSE(reader.startsWithFtyp) << label;
            EXPECT_TRUE(reader.hasVideo) << label;
            EXPECT_EQ(reader.moovOffset, c.moovOffset) << label;
            EXPECT_EQ(reader.GPSRBytes, QByteArray("g")) << label;
            EXPECT_EQ(reader.readFrames().size(), 4u) << label;
        }
    }
}

// A moov too large to be a recording, or boxes nested past the cap, stop the walk with their
// own result, on disk and in memory alike; what came before stays.
TEST_F(MP4ReaderTest, HostileMoovBoxesAreRefused)
{
    // Each header claims exactly the bytes left, from 8 * 30,000 = 240,000 for the outermost box
    // down to 8 for the innermost. Every size is therefore consistent, and depth alone can stop
    // the walk.
    const auto nested = [](const char *type) {
        QByteArray bytes;
        const int levels = 30'000;
        for (int i = 0; i < levels; ++i)
            bytes += be32(quint32(8 * (levels - i))) + type;
        return bytes;
    };
    const QByteArray deep = nested("moov");
    // The cap counts the header too: atCap is kMaxMoovSize bytes in all and is accepted, while one
    // more byte, with the size field raised to match, gives -3.
    QByteArray atCap(int(MP4Reader::kMaxMoovSize), '\0');
    atCap.replace(0, 8, be32(quint32(MP4Reader::kMaxMoovSize)) + "moov");
    QByteArray overCap = atCap + '\0';
    overCap.replace(0, 4, be32(quint32(MP4Reader::kMaxMoovSize + 1)));
    const QByteArray telemetry = udat(box("GPSR", "g"));
    struct Case {
        const char *name;
        QByteArray bytes;
        int result;
        bool telemetry;
    };
    // The telemetry comes before the box that stops the walk, which is why its GPSR is still
    // expected beside -4 and -3. In the second row there is no udat to find.
    const Case cases[] = {
        {"30,000 nested moov", ftyp() + telemetry + deep, -4, true},
        {"nested moov first", deep, -4, false},
        // The file walk never reads a trak outside moov, so neither walk may stop at one.
        {"30,000 nested trak outside moov", ftyp() + telemetry + nested("trak"), 0, true},
        {"moov over the size cap", ftyp() + telemetry + overCap, -3, true},
        {"moov at the size cap", ftyp() + telemetry + atCap, 0, true},
    };
    for (const Case &c : cases) {
        for (int onDisk = 0; onDisk < 2; ++onDisk) {
            int result = -9;
            MP4Reader reader;
            if (onDisk) {
                reader = readDevice(c.bytes, &result);
            } else {
                IFBytesData data(c.bytes);
                result = reader.readData(data);
            }
            const std::string label = std::string(c.name) + (onDisk ? " (file)" : " (memory)");
            EXPECT_EQ(result, c.result) << label;
            EXPECT_EQ(reader.GPSRBytes.has_value(), c.telemetry) << label;
            EXPECT_FALSE(reader.hasVideo) << label;
        }
    }
}

TEST_F(MP4ReaderTest, HevcTracksReportTheirCodecProfileAndLevel)
{
    const QByteArray hvcC = box("hvcC", QByteArray::fromHex("01 02 60000000 900000000000 78 f000fcfdf8f800000f"));
    // These are the fixed fields of a video sample entry, 78 bytes in all. They must be complete,
    // because the child boxes, here hvcC, begin right after them; a field too few or too many
    // would hide the codec record.
    const QByteArray entry = QByteArray(6, '\0') + be16(1) + QByteArray(16, '\0') + be16(64) + be16(64)
        + be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1) + QByteArray(32, '\0') + be16(0x18)
        + be16(0xFFFF);
    for (const char *type : {"hvc1", "hev1"}) {
        // The stsd is written out by hand, with its entry count of 1, because this track needs a
        // real sample entry. The same entry is used under both type names, which must give the
        // same profile and level.
        const QByteArray video = trak("vide", 1000, fullBox("stsd", be32(1) + box(type, entry + hvcC))
                                                        + stsc({{1, 1}}) + stco({0}) + stsz({1}));
        MP4Reader reader = readBytes(ftyp() + box("moov", {video}));
        EXPECT_EQ(reader.videoCodecId, QString(type));
        EXPECT_EQ(reader.hevcProfile, 2) << type;  // Main 10
        // HEVC stores a level as thirty times its number, so 120 / 30 = 4.0.
        EXPECT_EQ(reader.hevcLevel, 120) << type;  // 4.0
        // mid(8) drops the box's size and type: the reader keeps only the payload of hvcC.
        EXPECT_EQ(reader.videoDecoderBytes, hvcC.mid(8)) << type;
        EXPECT_EQ(reader.avcProfile, 0) << type;
    }
}

// What the sample tables say, against the frames they give. Each row is a track the frame index
// once read wrongly.
TEST_F(MP4ReaderTest, FrameIndexFollowsTheSampleTables)
{
    struct Frame {
        quint8 type;
        qint64 offset;
        qint64 size;
        double timestamp;
        bool key;
    };
    const quint8 V = MP4Frame::kVideo;
    const quint8 A = MP4Frame::kAudio;
    // A non-zero first field in stsz is one size for all samples, here 4 bytes for 5 samples. No
    // size list follows, so the count is the only thing that says how many there are.
    const QByteArray fixedPcm = fullBox("stsz", be32(4) + be32(5));
    // The frames are listed in the order readFrames() gives them, by time and then by offset, not
    // in the order of the tables.
    struct Case {
        const char *name;
        QByteArray moov;
        std::vector<Frame> frames;
    };
    // In the first row the chunks at 100 and 200 hold three samples each, but the count ends after
    // five: 100, 104, 108, then 200, 204. In the row on time-to-sample runs the durations are 4,
    // 4, 10, 2 at 100 units a second, so the samples start at 0, 0.04, 0.08 and 0.18; the last
    // duration moves nothing. In the last row time goes before place: the sample at 2^32 stays
    // ahead of the one at 7, which is 0.1 s later.
    const Case cases[] = {
        {"fixed sample size",
         box("moov", {audioTrack(100, stsc({{1, 3}}) + stco({100, 200}) + fixedPcm + stts({{5, 1}}))}),
         {{A, 100, 4, 0, false}, {A, 104, 4, 0.01, false}, {A, 108, 4, 0.02, false}, {A, 200, 4, 0.03, false},
          {A, 204, 4, 0.04, false}}},
        {"fixed size, first chunk 0 and runs of 520 samples: no more frames than samples",
         box("moov", {audioTrack(100, stsc({{0, 520}}) + stco({100, 200}) + fullBox("stsz", be32(4) + be32(2))
                                          + stts({{2, 1}}))}),
         {{A, 100, 4, 0, false}, {A, 104, 4, 0.01, false}}},
        {"fixed size count past the file's room",
         box("moov", {audioTrack(100, stsc({{1, 1000}}) + stco({0}) + fullBox("stsz", be32(1000) + be32(0xFFFFFFFF))
                                          + stts({{1, 1}}))}),
         {}},  // room for none: the file is shorter than one sample
        {"no sync sample table: every video sample is a key frame",
         box("moov", {trak("vide", 10, stsc({{1, 3}}) + stco({50}) + stsz({1, 2, 3}) + stts({{3, 1}}))}),
         {{V, 50, 1, 0, true}, {V, 51, 2, 0.1, true}, {V, 53, 3, 0.2, true}}},
        {"an empty sync sample table: no key frame",
         box("moov", {trak("vide", 10, stsc({{1, 2}}) + stco({50}) + stsz({1, 2}) + stss({}) + stts({{2, 1}}))}),
         {{V, 50, 1, 0, false}, {V, 51, 2, 0.1, false}}},
        {"every time-to-sample run counts",
         box("moov", {trak("vide", 100, stsc({{1, 4}}) + stco({0}) + stsz({1, 1, 1, 1}) + stss({1})
                                            + stts({{2, 4}, {1, 10}, {1, 2}}))}),
         {{V, 0, 1, 0, true}, {V, 1, 1, 0.04, false}, {V, 2, 1, 0.08, false}, {V, 3, 1, 0.18, false}}},
        {"a second video track is not indexed and its time scale not taken",
         box("moov", {trak("vide", 10, stsc({{1, 2}}) + stco({40}) + stsz({1, 2}) + stts({{2, 1}})),
                      trak("vide", 1000, stsc({{1, 1}}) + stco({90}) + stsz({9}) + stts({{1, 1}}))}),
         {{V, 40, 1, 0, true}, {V, 41, 2, 0.1, true}}},
        {"a text track is not sound",
         box("moov", {trak("text", 1000, stsc({{1, 1}}) + stco({70}) + stsz({9}) + stts({{1, 1}})),
                      audioTrack(10, stsc({{1, 1}}) + stco({80}) + stsz({5}) + stts({{1, 1}}))}),
         {{A, 80, 5, 0, false}}},
        {"chunks laid out backwards at one time, with sound between them: by time, then by place",
         box("moov", {trak("vide", 10, stsc({{1, 1}}) + stco({60, 50}) + stsz({1, 2}) + stts({{2, 0}})),
                      audioTrack(10, stsc({{1, 1}}) + stco({55}) + stsz({3}) + stts({{1, 1}}))}),
         {{V, 50, 2, 0, true}, {A, 55, 3, 0, false}, {V, 60, 1, 0, true}}},
        {"64-bit chunk offsets",
         box("moov", {trak("vide", 10, stsc({{1, 1}}) + fullBox("co64", be32(2) + be64(quint64(1) << 32) + be64(7))
                                           + stsz({3, 4}) + stss({2}) + stts({{2, 1}}))}),
         {{V, qint64(1) << 32, 3, 0, false}, {V, 7, 4, 0.1, true}}},
    };
    for (const Case &c : cases) {
        for (int onDisk = 0; onDisk < 2; ++onDisk) {
            // The mdat gives the file some length. The chunk offsets in the tables need not point
            // into it, since the frames are only listed and their bytes are not read.
            const QByteArray bytes = ftyp() + c.moov + mdat(200);
            MP4Reader reader = onDisk ? readDevice(bytes) : readBytes(bytes);
            const std::string label = std::string(c.name) + (onDisk ? " (file)" : " (memory)");
            const auto &frames = reader.readFrames();
            // ASSERT leaves the test on a mismatch, so the loop below cannot index past the end of
            // the expected frames.
            ASSERT_EQ(frames.size(), c.frames.size()) << label;
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].type, c.frames[i].type) << label << " #" << i;
                EXPECT_EQ(frames[i].offset, c.frames[i].offset) << label << " #" << i;
                EXPECT_EQ(frames[i].size, c.frames[i].size) << label << " #" << i;
                // Timestamps are quotients such as 18 / 100, so they are compared with a small
                // tolerance and not bit for bit.
                EXPECT_DOUBLE_EQ(frames[i].timestamp, c.frames[i].timestamp) << label << " #" << i;
                EXPECT_EQ(frames[i].keyFrame, c.frames[i].key) << label << " #" << i;
            }
        }
    }
}

TEST_F(MP4ReaderTest, FrameIndexOfTheExampleTrack)
{
    MP4Reader reader = readBytes(ftyp() + box("moov", {exampleVideoTrack()}));
    const auto &frames = reader.readFrames();
    ASSERT_EQ(frames.size(), 4u);
    const qint64 offsets[] = {1000, 1010, 5000, 5030};
    const qint64 sizes[] = {10, 20, 30, 40};
    const double times[] = {0, 0.125, 0.25, 0.375};
    const bool keys[] = {true, false, true, false};
    // The composition offset stays in time scale units and is not added to the timestamp: the
    // first frame has 250, a quarter of a second, and still stands at time 0.
    const qint32 compositionOffsets[] = {250, 125, 125, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].type, MP4Frame::kVideo);
        EXPECT_EQ(frames[i].offset, offsets[i]) << i;
        EXPECT_EQ(frames[i].size, sizes[i]) << i;
        EXPECT_DOUBLE_EQ(frames[i].timestamp, times[i]) << i;
        EXPECT_EQ(frames[i].keyFrame, keys[i]) << i;
        EXPECT_EQ(frames[i].timeOffset, compositionOffsets[i]) << i;
    }
    // readFrames() returns a reference to the reader's own list and not a copy, so the reference
    // is good only while the reader lives.
    EXPECT_EQ(&reader.frames, &frames);
}

TEST_F(MP4ReaderTest, FramesAtEqualTimesSortByOffset)
{
    // 1000 / 8000 and 125 / 1000 are both exactly 0.125, so the second sound sample ties with the
    // second video sample and the offset has to decide: 505 before 1010.
    const QByteArray audio = audioTrack(8000, stsc({{1, 2}}) + stco({500}) + stsz({5, 5}) + stts({{2, 1000}}));
    MP4Reader reader = readBytes(ftyp() + box("moov", {exampleVideoTrack(), audio}));
    const auto &frames = reader.readFrames();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].offset, 500);   // audio at 0 s
    EXPECT_EQ(frames[1].offset, 1000);  // video at 0 s
    EXPECT_EQ(frames[2].offset, 505);   // audio at 0.125 s
    EXPECT_EQ(frames[2].type, MP4Frame::kAudio);
    EXPECT_EQ(frames[3].offset, 1010);  // video at 0.125 s
    EXPECT_EQ(frames[3].type, MP4Frame::kVideo);

    // Two default frames share one time, so changing only the offset of b tests the second step of
    // the comparison.
    MP4Frame a;
    MP4Frame b;
    b.offset = 1;
    EXPECT_EQ(a.compareMP4Frame(b), -1);
    EXPECT_EQ(b.compareMP4Frame(a), 1);
    EXPECT_EQ(a.compareMP4Frame(a), 0);
}

TEST_F(MP4ReaderTest, ATrackWithoutTimeScaleHasFramesAtZero)
{
    // A time scale of 0 cannot be divided by, so each frame gets time 0. The sort then rests on
    // the offsets alone, which leaves 5030 last.
    MP4Reader reader = readBytes(ftyp() + box("moov", {exampleVideoTrack(0)}));
    EXPECT_EQ(reader.videoTimeScale, 0);
    const auto &frames = reader.readFrames();
    ASSERT_EQ(frames.size(), 4u);
    for (const MP4Frame &frame : frames)
        EXPECT_EQ(frame.timestamp, 0.0);
    EXPECT_EQ(frames[3].offset, 5030);
}

// A damaged sample-to-chunk table whose runs hold no samples yet span every chunk: each such run
// used to walk all the chunks, so a table of a few megabytes kept the index busy for many minutes.
TEST_F(MP4ReaderTest, RunsWithoutSamplesAddNothingAndCostNothing)
{
    // The fields are filled directly, with no walk before, so the test covers readFrames() alone.
    MP4Reader reader;
    reader.videoTimeScale = 1000;
    reader.videoChunkOffsets.assign(1'000'000, 0);
    reader.videoChunkOffsets[0] = 100;
    reader.videoChunkOffsets[1] = 900;
    // A run reaches up to the first chunk of the next one, so {1, 0, 1} followed by a run at
    // 0xFFFFFFFF spans the whole million chunks. Visiting them for 150,000 such pairs would take
    // 150 billion steps; a run with no samples per chunk has to be passed over at once.
    for (int i = 0; i < 150'000; ++i) {
        reader.videoSamplesToChunks.push_back({1, 0, 1});
        reader.videoSamplesToChunks.push_back({0xFFFFFFFFu, 0, 1});
    }
    // Only this run carries samples, two per chunk: sizes 10 and 20 go to the chunk at 100, giving
    // 100 and 110, and 30 goes to the chunk at 900. The sizes are then used up, so the remaining
    // chunks add nothing.
    reader.videoSamplesToChunks.push_back({1, 2, 1});
    reader.videoSamples = {10, 20, 30};

    const auto &frames = reader.readFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].offset, 100);
    EXPECT_EQ(frames[1].offset, 110);
    EXPECT_EQ(frames[2].offset, 900);
}

// A track of a fragmented file: its number in tkhd, then media without samples of its own.
QByteArray fragmentedTrak(const char *handler, quint32 id, quint32 timeScale)
{
    // The track number follows the two time fields; the 68 zero bytes fill up the rest of a
    // version 0 tkhd.
    const QByteArray tkhd = fullBox("tkhd", be32(0) + be32(0) + be32(id) + QByteArray(68, '\0'));
    // mid(8) takes the header off the trak that the helper built, so that its contents can follow
    // tkhd inside one new trak.
    return box("trak", tkhd + trak(handler, timeScale, stsd0() + stts({}) + stsc({}) + stsz({}) + stco({})).mid(8));
}

QByteArray trex(quint32 id, quint32 duration, quint32 size, quint32 flags)
{
    // The 1 after the track number is the sample description index. The last three values are the
    // defaults a fragment falls back on when its own tfhd and trun leave them out.
    return fullBox("trex", be32(id) + be32(1) + be32(duration) + be32(size) + be32(flags));
}

// An empty moov that names the tracks and their defaults, then one moof and its mdat.
QByteArray fragmentedFile(const QByteArray &trafs, int mdatSize = 64)
{
    // Three tracks is as many as the reader looks at, so the text track is within reach and is
    // left out of the index for its type. The flags 0x10000 mark video samples as not sync samples
    // unless a fragment says otherwise.
    const QByteArray moov = box("moov", {fragmentedTrak("vide", 1, 100), fragmentedTrak("soun", 2, 10),
                                         fragmentedTrak("text", 3, 10),
                                         box("mvex", {trex(1, 4, 3, 0x10000), trex(2, 1, 2, 0), trex(3, 1, 1, 0)})});
    return ftyp() + moov + box("moof", {fullBox("mfhd", be32(1)), trafs}) + mdat(mdatSize);
}

TEST_F(MP4ReaderTest, FragmentsGiveTheirFrames)
{
    // The place of the moof depends only on what stands before it, so a file without trafs gives
    // the right start. The search finds the type field, which lies 4 bytes into the box.
    const int moofStart = fragmentedFile({}).indexOf("moof") - 4;
    // Video: base at the moof, decode time 8, data 100 bytes into the moof, sizes in the run, the
    // first sample a sync sample and the others not (trex). Sound: no base of its own, so its data
    // follows the video's; every field from trex. The text track is not indexed.
    const QByteArray video = box("traf", {fullBox("tfhd", be32(1), 0, 0x20000), fullBox("tfdt", be64(8), 1),
        fullBox("trun", be32(3) + be32(100) + be32(0) + be32(5) + be32(6) + be32(7), 0, 0x1 | 0x4 | 0x200)});
    const QByteArray sound = box("traf", {fullBox("tfhd", be32(2)), fullBox("trun", be32(2))});
    const QByteArray text = box("traf", {fullBox("tfhd", be32(3)), fullBox("trun", be32(2))});
    const QByteArray bytes = fragmentedFile(video + sound + text, 200);
    const qint64 data = moofStart + 100;
    for (int onDisk = 0; onDisk < 2; ++onDisk) {
        int result = -9;
        MP4Reader reader = onDisk ? readDevice(bytes, &result) : readBytes(bytes);
        const auto &frames = reader.readFrames();
        ASSERT_EQ(frames.size(), 5u) << onDisk;
        struct Expected {
            quint8 type;
            qint64 offset;
            qint64 size;
            double timestamp;
            bool key;
        };
        // Video starts at 8 / 100 = 0.08 s and steps by the trex duration of 4, or 0.04 s. Its 5 +
        // 6 + 7 = 18 bytes push the sound to data + 18, with two samples of 2 bytes. The sound has
        // no tfdt, so it starts at 0 and steps by 1 / 10 s. Sorting by time then mixes the two
        // tracks.
        const Expected expected[] = {
            {MP4Frame::kAudio, data + 18, 2, 0, false},
            {MP4Frame::kVideo, data, 5, 0.08, true},
            {MP4Frame::kAudio, data + 20, 2, 0.1, false},
            {MP4Frame::kVideo, data + 5, 6, 0.12, false},
            {MP4Frame::kVideo, data + 11, 7, 0.16, false},
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].type, expected[i].type) << i;
            EXPECT_EQ(frames[i].offset, expected[i].offset) << i;
            EXPECT_EQ(frames[i].size, expected[i].size) << i;
            EXPECT_DOUBLE_EQ(frames[i].timestamp, expected[i].timestamp) << i;
            EXPECT_EQ(frames[i].keyFrame, expected[i].key) << i;
        }
    }
}

// A run of four billion samples that take no bytes in the trun: no more frames than the file has
// bytes, and none past its end.
TEST_F(MP4ReaderTest, FragmentRunCountsAreHeldToTheFile)
{
    // Samples of two bytes (the sound track's defaults), and empty ones, which take no room.
    for (const QByteArray &tfhd : {fullBox("tfhd", be32(2), 0, 0x20000),
                                   fullBox("tfhd", be32(1) + be32(0), 0, 0x20000 | 0x10)}) {
        // Without flags the trun holds nothing per sample, so the length of the box cannot limit
        // the count. The second tfhd sets a default size of 0 in place of the 3 from trex, so
        // added sizes never reach the end of the file and a limit on the number of frames is
        // needed as well.
        const QByteArray huge = box("traf", {tfhd, fullBox("trun", be32(0xFFFFFFFF))});
        const QByteArray bytes = fragmentedFile(huge, 64);
        MP4Reader reader = readBytes(bytes);
        const auto &frames = reader.readFrames();
        // The run is cut short and not dropped: the frames that fit must still be there.
        ASSERT_FALSE(frames.empty());
        EXPECT_LE(frames.size(), size_t(bytes.size()));
        for (const MP4Frame &frame : frames)
            EXPECT_LE(frame.offset + frame.size, bytes.size());
    }
}

// Counts that no table bytes back: a fixed sample size for four billion samples in one chunk, and
// a run of four billion one-byte samples taken from the defaults. The file (4 MiB of media) has
// room for four million of them; the index holds the ceiling of counted samples.
TEST_F(MP4ReaderTest, CountedSamplesAreHeldToTheirCeiling)
{
    // The media has to hold more one-byte samples than kMaxCountedSamples. If it held fewer, the
    // file size would be the limit and the equality below would fail, so raise this together with
    // the ceiling.
    const int media = 4 << 20;
    const QByteArray fixed = ftyp() + box("moov", {trak("vide", 1000,
        stsd0() + stsc({{1, 0xFFFFFFFF}}) + stco({0}) + fullBox("stsz", be32(1) + be32(0xFFFFFFFF)))}) + mdat(media);
    const QByteArray run = fragmentedFile(box("traf", {fullBox("tfhd", be32(1) + be32(1), 0, 0x20000 | 0x10),
                                                       fullBox("trun", be32(0xFFFFFFFF))}), media);
    for (const QByteArray &bytes : {fixed, run}) {
        for (int onDisk = 0; onDisk < 2; ++onDisk) {
            MP4Reader reader = onDisk ? readDevice(bytes) : readBytes(bytes);
            const auto &frames = reader.readFrames();
            EXPECT_EQ(frames.size(), MP4Reader::kMaxCountedSamples) << onDisk;
        }
    }
}

// A box the file walk takes whole (the first, a moof, the last udat) is passed over by its header
// when it claims more than such boxes ever hold; the walk goes on after it.
TEST_F(MP4ReaderTest, HugeBoxesAreTakenByTheirHeaders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 huge = qint64(2) << 30;
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray tail;
        bool ftyp;
        bool video;
    };
    const QByteArray moov = box("moov", {exampleVideoTrack()});
    // A size field of 1 means that the real size follows the type in 64 bits, which makes the
    // header 16 bytes long. The tail, where there is one, is the box the walk must still reach.
    const Case cases[] = {
        {"first box", be32(1) + "ftyp" + be64(quint64(huge)), moov, true, true},
        {"udat", ftyp() + moov + be32(1) + "udat" + be64(quint64(huge)), {}, true, true},
    };
    for (const Case &c : cases) {
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The head ends with that 16-byte header, which the box size includes. Growing the file by
        // huge - 16 therefore ends it exactly where the box ends, and the tail becomes the next
        // box.
        file.write(c.head);
        // Sparse: the box's payload is a hole.
        file.resize(c.head.size() + huge - 16);
        file.seek(file.size());
        file.write(c.tail);
        // The reader opens the file again by its name, so the written bytes have to be out of this
        // object's buffer first.
        file.close();
        MP4Reader reader;
        EXPECT_EQ(reader.readFile(file.fileName()), 0) << c.name;
        // The type stands in the header, so ftyp is recognised even when its payload is not taken.
        EXPECT_EQ(reader.startsWithFtyp, c.ftyp) << c.name;
        EXPECT_EQ(reader.hasVideo, c.video) << c.name;
        EXPECT_FALSE(reader.GPSRBytes) << c.name;
    }
}

TEST_F(MP4ReaderTest, FileWalkSkipsMdatAndMatchesTheInMemoryWalk)
{
    const QByteArray video = exampleVideoTrack();
    const QByteArray head = ftyp() + box("free") + mdat(4096);
    const QByteArray bytes = head + box("moov", {video})
        + udat(box("GPSR", "old")) + box("wide") + udat(fwvr() + box("GPSR", "new") + box("SENS", "s"), 8);

    MP4Reader memory = readBytes(bytes);
    int result = -9;
    std::vector<std::pair<qint64, qint64>> reads;
    MP4Reader file = readDevice(bytes, &result, &reads);
    EXPECT_EQ(result, 0);

    // Two udat boxes with a wide between them: the walk must keep going after the first udat and
    // let the later one win, as in memory.
    EXPECT_EQ(file.GPSRBytes, QByteArray("new"));
    EXPECT_EQ(file.GPSRBytes, memory.GPSRBytes);
    EXPECT_EQ(file.SENSBytes, memory.SENSBytes);
    EXPECT_EQ(file.mdatOffset, memory.mdatOffset);
    EXPECT_EQ(file.moovOffset, memory.moovOffset);
    EXPECT_EQ(file.udatOffset, memory.udatOffset);
    EXPECT_EQ(file.videoSamples, memory.videoSamples);
    EXPECT_EQ(file.readFrames().size(), memory.readFrames().size());

    // The payload begins after ftyp, the 8 bytes of the empty free box and the 8-byte header of
    // mdat. The header itself may be read. Since mdat is the last box in head, its end is
    // head.size(); a change to head must be followed here.
    const qint64 mdatPayloadStart = ftyp().size() + 8 + 8;
    const qint64 mdatEnd = head.size();
    for (const auto &[from, to] : reads)
        EXPECT_TRUE(to <= mdatPayloadStart || from >= mdatEnd) << from << ".." << to;
}

TEST_F(MP4ReaderTest, FileWalkReportsFilesItCannotRead)
{
    MP4Reader reader;
    // A missing path and a directory both fail before any box is looked at, hence -1 and not the
    // -2 for a wrong start.
    EXPECT_EQ(reader.readFile(QStringLiteral("/nonexistent/clip.mp4")), -1);
    QTemporaryDir dir;
    EXPECT_EQ(reader.readFile(dir.path()), -1);
}

// Truncated files, zero sizes, sizes below the header or past the end, absurd counts: the walk
// ends cleanly at the broken box, in memory and on disk alike, and keeps what came before it.
TEST_F(MP4ReaderTest, MalformedFilesEndTheWalkAndKeepWhatCameBefore)
{
    const QByteArray telemetry = udat(box("GPSR", "g") + box("SENS", "s"));
    const QByteArray moov = box("moov", {exampleVideoTrack()});
    const QByteArray whole = ftyp() + telemetry + moov + mdat(64);
    // Apart from stsc, the counts claim four billion entries with only a few behind them. The
    // entries that are present still serve: three sizes are stored, and the first stsc run puts
    // all three samples in the chunk at 100, so three frames come out.
    const QByteArray absurdTables = box("moov", {trak("vide", 1000,
        fullBox("stsc", be32(2) + be32(1) + be32(0xFFFFFFFF) + be32(1) + be32(0xFFFFFFFF) + be32(7) + be32(1))
        + fullBox("stco", be32(0xFFFFFFFF) + be32(100) + be32(200))
        + fullBox("stsz", be32(0) + be32(0xFFFFFFFF) + be32(3) + be32(4) + be32(5))
        + fullBox("stss", be32(0xFFFFFFFF))
        + fullBox("ctts", be32(0xFFFFFFFF) + be32(0) + be32(9)))});
    struct Case {
        const char *name;
        QByteArray bytes;
        bool telemetry;
        bool video;
        size_t frames;
    };
    // After a broken size the walk has no sure start for the next box, so a good moov or udat
    // behind it stays unread. That is why the zero size row finds neither. Cutting mdat costs no
    // frames, because the index comes from moov, and three left-over bytes are too few for a
    // header and are ignored.
    const Case cases[] = {
        {"whole", whole, true, true, 4},
        {"cut inside mdat", whole.left(whole.size() - 10), true, true, 4},
        {"cut inside moov", whole.left(ftyp().size() + telemetry.size() + 40), true, false, 0},
        {"cut inside udat", whole.left(ftyp().size() + 20), false, false, 0},
        {"cut inside ftyp", whole.left(10), false, false, 0},
        {"zero size after ftyp", ftyp() + be32(0) + "moov" + moov + telemetry, false, false, 0},
        {"size below header", ftyp() + telemetry + be32(3) + "free" + moov, true, false, 0},
        {"size past the end", ftyp() + telemetry + be32(0x7FFFFFFF) + "mdat" + moov, true, false, 0},
        {"large size past the end", ftyp() + telemetry + be32(1) + "mdat" + be64(quint64(1) << 62) + moov,
         true, false, 0},
        {"three bytes after the last box", ftyp() + telemetry + moov + "abc", true, true, 4},
        {"absurd table counts", ftyp() + absurdTables + telemetry, true, true, 3},
    };
    for (const Case &c : cases) {
        for (int onDisk = 0; onDisk < 2; ++onDisk) {
            int result = 0;
            MP4Reader reader = onDisk ? readDevice(c.bytes, &result) : readBytes(c.bytes);
            const std::string label = std::string(c.name) + (onDisk ? " (file)" : " (memory)");
            EXPECT_EQ(reader.GPSRBytes.has_value(), c.telemetry) << label;
            EXPECT_EQ(reader.hasVideo, c.video) << label;
            EXPECT_EQ(reader.readFrames().size(), c.frames) << label;
            if (onDisk) {
                // A file cut inside ftyp may or may not count as starting with it; the result only
                // has to agree with the flag. The in-memory status is not checked, as readBytes()
                // does not pass it on.
                EXPECT_EQ(result, reader.startsWithFtyp ? 0 : -2) << label;
            }
        }
    }
}

TEST_F(MP4ReaderTest, SameResultWithDiagnosticsOnOrOff)
{
    const QByteArray bytes = ftyp() + box("moov", {exampleVideoTrack()}) + udat(box("GPSR", "g"));
    QLoggingCategory::setFilterRules("tandem.*=false");
    MP4Reader quiet = readBytes(bytes);
    // The new rules apply from here on, so only the second reader runs with its diagnostics on,
    // over the same bytes.
    QLoggingCategory::setFilterRules("tandem.*=true");
    MP4Reader verbose = readBytes(bytes);
    EXPECT_EQ(quiet.videoSamples, verbose.videoSamples);
    EXPECT_EQ(quiet.GPSRBytes, verbose.GPSRBytes);
    EXPECT_EQ(quiet.readFrames().size(), 4u);
}

}  // namespace
