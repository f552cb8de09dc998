#pragma once

#include "IFBytesData.h"
#include "MP4Descriptor.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// A four-character code as a number, first character in the most significant byte.
constexpr qint64 fourCC(const char (&text)[5])
{
    return (qint64(uchar(text[0])) << 24) | (qint64(uchar(text[1])) << 16)
        | (qint64(uchar(text[2])) << 8) | qint64(uchar(text[3]));
}

struct MP4TimeSampleRecord {
    quint32 consecutiveSamples = 0;
    quint32 sampleDuration = 0;
};

struct MP4CompositionTimeSampleRecord {
    quint32 consecutiveSamples = 0;
    qint32 sampleOffset = 0;
};

// One sample of a track fragment run; which fields the file holds the run's flags say.
struct MP4TrackRunSample {
    quint32 duration = 0;
    quint32 size = 0;
    quint32 flags = 0;
    qint32 compositionOffset = 0;
};

struct MP4Record {
    quint32 firstChunk = 0;
    quint32 samplePerChunk = 0;
    quint32 sampleDescription = 0;
};

// One MP4 box with its subtree. One record type serves every box; each reader fills the fields
// of its own type.
//
// createAtomFromData is the single entry point: it checks the declared size against what the
// enclosing box (or the buffer) has left, hands the type's reader a cursor limited to the box,
// and leaves the caller's cursor exactly at the box's end. A malformed box (size below its
// header, or beyond what is left) yields none, which ends the walk of that level; a box whose
// fields run past its declared end keeps what was read before the end.
//
// The tree keeps only what the readers look into: a box of a type no reader knows is passed over
// without a record, a box keeps at most kMaxChildrenOfOneType children of one type and at most
// kMaxRecords records in its whole subtree. A box nested deeper than kMaxDepth is not read; it and
// every box above it are marked nestedTooDeep.
class MP4Atom
{
public:
    // Recordings nest fewer than twelve levels; the cap keeps a hostile file off the stack.
    static constexpr int kMaxDepth = 32;
    // Readers ask for the first few children of a type (three tracks at most).
    static constexpr int kMaxChildrenOfOneType = 64;
    // A recording's moov holds well under a hundred boxes a reader looks into. Each level of a walk
    // holds at most this many records, so a hostile tree of small boxes costs a few megabytes.
    static constexpr int kMaxRecords = 2048;

    MP4Atom(qint64 type, qint64 size, const QString &uuid = {});
    static std::unique_ptr<MP4Atom> initWithType(qint64 type, qint64 size, const QString &uuid = {})
    {
        return std::make_unique<MP4Atom>(type, size, uuid);
    }

    // depth is the level of the box: 0 for a box of the file, its parent's depth + 1 inside.
    static std::unique_ptr<MP4Atom> createAtomFromData(IFBytesData &data, int depth = 0);
    static QString intToType(qint64 type);
    // Boxes that hold nothing but further boxes.
    static bool isContainer(qint64 type);

    // The n-th (from 0) direct child of that type; failing that, the n-th among udat_children.
    const MP4Atom *lookup(qint64 type, int number) const;

    qint64 size = 0;
    qint64 type = 0;
    quint64 read = 0;
    int depth = 0;
    bool nestedTooDeep = false;
    // This record and those kept below it.
    int treeRecords = 1;
    // How many children of each type were kept; known types are few, so a list is quick to scan.
    std::vector<std::pair<qint64, int>> keptOfType;
    // Whether a reader knows the type; the tree keeps only such boxes.
    bool known = false;
    std::vector<std::unique_ptr<MP4Atom>> children;
    std::vector<std::unique_ptr<MP4Atom>> udat_children;

    qint32 version = 0;
    qint32 flags = 0;
    qint32 timeScale = 0;
    qint32 handlerType = 0;
    qint32 width = 0;
    qint32 height = 0;
    // Profile and level of the video configuration: avcC fills the first pair, hvcC the second.
    qint32 avcProfile = 0;
    qint32 avcLevel = 0;
    qint32 hevcProfile = 0;
    qint32 hevcLevel = 0;
    QByteArray videoConfigBytes;
    qint32 channelCount = 0;
    qint32 sampleSize = 0;
    std::unique_ptr<MP4Descriptor> esdDescriptor;
    qint32 entryCount = 0;
    std::vector<MP4TimeSampleRecord> timeToSamplesRecords;
    std::vector<MP4CompositionTimeSampleRecord> comptimeToSamplesRecords;
    std::vector<quint32> syncSamples;
    std::vector<quint32> samples;
    std::vector<MP4Record> records;
    std::vector<quint64> chunks;
    QByteArray GPSRBytes;
    QByteArray SENSBytes;

    // Flags of trun: which fields it holds.
    static constexpr qint32 kTrunDataOffset = 0x1;
    static constexpr qint32 kTrunFirstSampleFlags = 0x4;
    static constexpr qint32 kTrunDuration = 0x100;
    static constexpr qint32 kTrunSize = 0x200;
    static constexpr qint32 kTrunFlags = 0x400;
    static constexpr qint32 kTrunCompositionOffset = 0x800;
    // Flags of tfhd: which optional fields it holds, and whether the data of the fragment's runs
    // counts from the start of its moof.
    static constexpr qint32 kTfhdBaseDataOffset = 0x1;
    static constexpr qint32 kTfhdSampleDescription = 0x2;
    static constexpr qint32 kTfhdDefaultDuration = 0x8;
    static constexpr qint32 kTfhdDefaultSize = 0x10;
    static constexpr qint32 kTfhdDefaultFlags = 0x20;
    static constexpr qint32 kTfhdDefaultBaseIsMoof = 0x20000;

    // Movie fragments: tkhd, trex and tfhd name a track; trex and tfhd give its defaults.
    quint32 trackId = 0;
    quint32 defaultSampleDuration = 0;
    quint32 defaultSampleSize = 0;
    quint32 defaultSampleFlags = 0;
    qint64 baseDataOffset = 0;
    qint64 baseMediaDecodeTime = 0;
    qint32 dataOffset = 0;
    quint32 firstSampleFlags = 0;
    std::vector<MP4TrackRunSample> runSamples;

private:
    void readPayload(IFBytesData &data);
    void adopt(std::unique_ptr<MP4Atom> child, std::vector<std::unique_ptr<MP4Atom>> &list);
    int loadVeresionAndFlags(IFBytesData &data);

    void createCompositeAtom(IFBytesData &data);
    void createUDATAtom(IFBytesData &data);
    void readFtyp(IFBytesData &data);
    void readMdhd(IFBytesData &data);
    void readHdlr(IFBytesData &data);
    void readStsd(IFBytesData &data);
    void readVideoSampleEntryAtom(IFBytesData &data);
    void readAvcConfigAtom(IFBytesData &data);
    void readHevcConfigAtom(IFBytesData &data);
    void readAudioSampleEntryAtom(IFBytesData &data);
    void readEsdAtom(IFBytesData &data);
    void readWave(IFBytesData &data);
    void readWide(IFBytesData &data);
    void readStts(IFBytesData &data);
    void readCtts(IFBytesData &data);
    void readStss(IFBytesData &data);
    void readStsz(IFBytesData &data);
    void readStsc(IFBytesData &data);
    void readStco(IFBytesData &data);
    void readCo64(IFBytesData &data);
    void readFwvr(IFBytesData &data);
    void readTkhd(IFBytesData &data);
    void readTrex(IFBytesData &data);
    void readTfhd(IFBytesData &data);
    void readTfdt(IFBytesData &data);
    void readTrun(IFBytesData &data);
};
