#include "MP4Atom.h"

#include "Hex.h"
#include "ParserLogging.h"

// The sample description box and the entries inside it: AVC and HEVC video, AAC audio and their
// configuration boxes.

void MP4Atom::readStsd(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    qCDebug(lcMp4, "stsd entry count: %d", entryCount);
    const quint64 promised = quint32(entryCount);
    for (quint64 i = 0; i < promised && data.remaining() > 0; ++i) {
        auto child = createAtomFromData(data, depth + 1);
        if (!child)
            break;
        adopt(std::move(child), children);
    }
}

void MP4Atom::readVideoSampleEntryAtom(IFBytesData &data)
{
    qCDebug(lcMp4, "Video entry atom contains wxh");
    data.getBytes(6);
    data.getInt16();  // data reference index
    data.getBytes(2 + 2 + 12);
    width = quint16(data.getInt16());
    qCDebug(lcMp4, "Width: %d", width);
    height = quint16(data.getInt16());
    qCDebug(lcMp4, "Height: %d", height);
    // Read before logging: the log arguments are not evaluated when the category is off.
    const int hResolution = int(quint32(data.getInt32()) >> 16);
    qCDebug(lcMp4, "H Resolution: %d", hResolution);
    const int vResolution = int(quint32(data.getInt32()) >> 16);
    qCDebug(lcMp4, "V Resolution: %d", vResolution);
    data.getBytes(4);
    const int frameCount = quint16(data.getInt16());
    qCDebug(lcMp4, "Frame to sample count: %d", frameCount);
    const int nameLength = quint8(data.getInt8());
    qCDebug(lcMp4, "String length (cpname): %d", nameLength);
    const QString compressor = data.getString(31).value_or(QStringLiteral("(null)"));
    qCDebug(lcMp4, "Compressor name: %s", qUtf8Printable(compressor));
    // The colour depth in bits (24, 32, 40...); not to be confused with the box's nesting depth.
    const int colourDepth = quint16(data.getInt16());
    qCDebug(lcMp4, "Colour depth: %d", colourDepth);
    data.getInt16();  // pre-defined
    qCDebug(lcMp4, "Bytes read: %ud", 78u);
    if (auto child = createAtomFromData(data, depth + 1))
        adopt(std::move(child), children);
}

void MP4Atom::readAvcConfigAtom(IFBytesData &data)
{
    qCDebug(lcMp4, "AVC config");
    qCDebug(lcMp4, "Offset: %d", int(data.position()));
    videoConfigBytes = data.getBytes(data.remaining());
    const auto byteAt = [this](int i) { return int(uchar(videoConfigBytes.at(i))); };
    const int n = videoConfigBytes.size();
    if (n > 1) {
        avcProfile = byteAt(1);
        qCDebug(lcMp4, "AVC profile: %d", avcProfile);
    }
    if (n > 2)
        qCDebug(lcMp4, "AVC compatible profile: %d", byteAt(2));
    if (n > 3) {
        avcLevel = byteAt(3);
        qCDebug(lcMp4, "AVC level: %d", avcLevel);
    }
    if (n > 4)
        qCDebug(lcMp4, "NAL length: %d", byteAt(4));
    if (n > 5)
        qCDebug(lcMp4, "Number of SPS: %d", byteAt(5));
    qCDebug(lcMp4, "copied AVCc: %s", qUtf8Printable(Hex::hexString(videoConfigBytes)));
}

void MP4Atom::readHevcConfigAtom(IFBytesData &data)
{
    videoConfigBytes = data.getBytes(data.remaining());
    // Byte 1 holds the general profile space, tier flag and profile; byte 12 the general level.
    if (videoConfigBytes.size() > 12) {
        hevcProfile = uchar(videoConfigBytes.at(1)) & 0x1F;
        hevcLevel = uchar(videoConfigBytes.at(12));
    }
    qCDebug(lcMp4, "HEVC profile %d, level %d", hevcProfile, hevcLevel);
}

void MP4Atom::readAudioSampleEntryAtom(IFBytesData &data)
{
    qCDebug(lcMp4, "Audio sample entry");
    data.getBytes(6);
    data.getInt16();  // data reference index
    version = data.getInt16();
    qCDebug(lcMp4, "Sample description version: %d", version);
    data.getBytes(6);
    channelCount = quint16(data.getInt16());
    qCDebug(lcMp4, "Channels: %d", channelCount);
    sampleSize = quint16(data.getInt16());
    qCDebug(lcMp4, "Sample size (bits): %d", sampleSize);
    data.getBytes(4);
    timeScale = quint16(data.getInt16());
    qCDebug(lcMp4, "Time scale: %d", timeScale);
    data.getInt16();  // fraction of the sample rate
    if (version == 1)
        data.getBytes(16);
    if (auto child = createAtomFromData(data, depth + 1)) {
        qCDebug(lcMp4, "Child: %s", qUtf8Printable(intToType(child->type)));
        adopt(std::move(child), children);
    }
}

void MP4Atom::readEsdAtom(IFBytesData &data)
{
    qCDebug(lcMp4, "Elementary stream descriptor atom");
    loadVeresionAndFlags(data);
    esdDescriptor = MP4Descriptor::createDescriptor(data, depth + 1);
    if (!esdDescriptor)
        return;
    qCDebug(lcMp4, "Read for descriptor: %d", esdDescriptor->read);
    createCompositeAtom(data);
}

void MP4Atom::readWave(IFBytesData &data)
{
    qCDebug(lcMp4, "Decompression param");
    QByteArray payload(int(data.remaining()), '\0');
    data.getBytes(payload.data(), data.position(), data.remaining());
    qCDebug(lcMp4, "%s", qUtf8Printable(Hex::hexString(payload)));
}

void MP4Atom::readWide(IFBytesData &data)
{
    // A wide box only reserves room for a following box to grow into; nothing inside it counts.
}
