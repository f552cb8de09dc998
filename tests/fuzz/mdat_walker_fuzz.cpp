// The walk over media data whose index was lost, then the index written for what it found.
// Input: a byte of settings (bit 0 H.265, bit 1 sound, bits 2-3 the NAL length size less one), a
// byte giving the size of a sound frame less one, then the media data.

#include "FuzzSupport.h"
#include "MP4MdatWalker.h"
#include "MP4MovieWriter.h"
#include "MP4Reader.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

MP4RepairReference reference(uint8_t settings)
{
    MP4RepairReference ref;
    ref.hevc = settings & 1;
    ref.nalLengthSize = ((settings >> 2) & 3) + 1;
    // What the cameras' encoders write: parameter sets, SEI and slices.
    for (int type : ref.hevc ? std::initializer_list<int>{1, 19, 20, 32, 33, 34, 35, 39}
                             : std::initializer_list<int>{1, 5, 6, 7, 8, 9}) {
        ref.nalTypes.set(size_t(type));
        ref.firstNalTypes.set(size_t(type));
    }
    ref.video.present = true;
    ref.video.handler = quint32(fourCC("vide"));
    ref.video.timeScale = 15360;
    ref.video.sampleDuration = 512;
    ref.video.maxSampleSize = 4096;
    ref.video.sampleDescription = QByteArray::fromHex("00000010737473640000000000000000");
    ref.audio.present = settings & 2;
    ref.audio.handler = quint32(fourCC("soun"));
    ref.audio.timeScale = 48000;
    ref.audio.sampleDuration = 1024;
    ref.audio.sampleDescription = ref.video.sampleDescription;
    return ref;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    MP4RepairReference ref = reference(data[0]);
    ref.audio.fixedSampleSize = quint32(data[1]) + 1;
    ref.audio.maxSampleSize = ref.audio.fixedSampleSize;
    MP4FixedSizeFrameFinder sound(ref.audio.fixedSampleSize);
    MP4MdatWalker walker(ref, &sound);
    const qint64 length = qint64(size) - 2;
    const MP4MdatWalk walk = walker.walk(data + 2, 0, length);

    qint64 previousEnd = 0;
    qint64 video = 0;
    for (const MP4RecoveredSample &sample : walk.samples) {
        fuzz::check(sample.size > 0 && sample.offset >= previousEnd, "samples overlap or go back");
        previousEnd = sample.offset + sample.size;
        fuzz::check(previousEnd <= length, "a sample runs past the data");
        fuzz::check(sample.video || ref.audio.present, "sound found without a sound track");
        video += sample.video;
    }
    fuzz::check(video == walk.videoSamples, "the video count disagrees with the samples");
    fuzz::check(walk.end <= length && walk.skippedBytes <= length, "the walk went past the data");

    // The index written for the samples reads back with every one of them where it was put.
    QByteArray file = QByteArray::fromHex("0000000866747970") + QByteArray::fromHex("00000008") + "mdat";
    const quint64 mediaStart = quint64(file.size());
    for (const MP4RecoveredSample &sample : walk.samples)
        file.append(reinterpret_cast<const char *>(data + 2 + sample.offset), int(sample.size));
    qToBigEndian(quint32(file.size() - 8), file.data() + 8);
    file += MP4MovieWriter::movie(ref, walk.samples, mediaStart);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    MP4Reader reader;
    fuzz::check(reader.readFile(buffer) == 0, "the written file does not read back");
    fuzz::check(reader.readFrames().size() == walk.samples.size() || walk.videoSamples == 0,
                "the written index does not hold every sample");
    return 0;
}
