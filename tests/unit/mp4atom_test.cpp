/*
 * Feeds hand-built boxes and descriptors to the MP4 readers and checks both the records they keep
 * and the position where they leave the cursor. Most tests go through parse(), which reads one
 * top-level box from memory; the descriptor tests call MP4Descriptor::createDescriptor directly. A
 * box appended after the one under test shows that the reader stops at the right byte, even when
 * the content is malformed or nested too deep. Tests that change the logging rules or the message
 * handler alter state of the whole process and set it again before they end.
 */
#include "MP4Atom.h"

#include "Mp4Fixtures.h"

#include <QLoggingCategory>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

using namespace mp4fixture;

namespace {

// Reads a single box, not the whole of bytes. endPosition is filled in even when no box comes
// back, which lets the malformed cases check how far the cursor went.
std::unique_ptr<MP4Atom> parse(const QByteArray &bytes, quint64 *endPosition = nullptr)
{
    IFBytesData data(bytes);
    auto atom = MP4Atom::createAtomFromData(data);
    if (endPosition)
        *endPosition = data.position();
    return atom;
}

// The 78 bytes of an avc1 entry's own fields, then what follows them.
QByteArray avc1Fields(quint16 width, quint16 height, quint16 colourDepth = 0x18)
{
    QByteArray entry = QByteArray(6, '\0') + be16(1) + QByteArray(16, '\0') + be16(width)
        + be16(height) + be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1);
    // The compressor name takes 32 bytes: a length byte, here 4 for "x264", and 31 bytes of
    // zero-padded text. A different padding would shift the colour depth and whatever follows the
    // fields.
    entry += char(4) + QByteArray("x264").leftJustified(31, '\0') + be16(colourDepth) + be16(0xFFFF);
    return entry;
}

QByteArray avc1Entry(quint16 width, quint16 height, const QByteArray &avcC, quint16 colourDepth = 0x18)
{
    return box("avc1", avc1Fields(width, height, colourDepth) + avcC);
}

// levels avc1 entries, each the only child of the one before, around an empty free box.
QByteArray nestedEntries(int levels, quint16 colourDepth)
{
    const QByteArray fields = avc1Fields(64, 64, colourDepth);
    QByteArray bytes;
    bytes.reserve(levels * (8 + fields.size()) + 8);
    // Headers are written from the outside in, so each size must already count the entries still
    // to come and the final 8-byte free box. With two levels the sizes are 2 * 86 + 8 = 180 and 86
    // + 8 = 94.
    for (int i = 0; i < levels; ++i)
        bytes += be32(quint32((levels - i) * (8 + fields.size()) + 8)) + "avc1" + fields;
    return bytes + box("free");
}

// An ES descriptor holding a decoder configuration whose decoder-specific information is the
// AAC audio specific configuration "12 10" (AAC LC, 44.1 kHz, stereo).
QByteArray esDescriptor()
{
    // Built from the inside out, since each length byte counts what it encloses: 2 for the
    // specific part, 13 + 4 = 17 for the configuration, and 3 + 19 + 3 = 25 for the whole. All are
    // below 128, so one length byte is enough.
    const QByteArray specific = QByteArray::fromHex("0502") + QByteArray::fromHex("1210");
    const QByteArray config = QByteArray::fromHex("04") + char(13 + specific.size())
        + QByteArray::fromHex("4015000000000100000001f4") + QByteArray(1, '\0') + specific;
    const QByteArray sl = QByteArray::fromHex("060102");
    return QByteArray::fromHex("03") + char(3 + config.size() + sl.size()) + QByteArray::fromHex("000100")
        + config + sl;
}

QByteArray mp4aEntry(quint16 sampleRate, const QByteArray &child)
{
    // The sample rate is a 16.16 fixed-point number: sampleRate fills the upper half and the last
    // be16(0) is the fraction. These fields take 28 bytes, and the child box starts right after
    // them.
    const QByteArray entry = QByteArray(6, '\0') + be16(1) + be16(0) + QByteArray(6, '\0') + be16(2)
        + be16(16) + be32(0) + be16(sampleRate) + be16(0);
    return box("mp4a", entry + child);
}

TEST(MP4Atom, LargeSizeBoxHasASixteenByteHeader)
{
    quint64 end = 0;
    // The size covers the long header itself, so an empty box of this form measures 16. The cursor
    // must then stand at the skip box, which stays unread.
    auto atom = parse(largeBox("free") + box("skip"), &end);
    ASSERT_TRUE(atom);
    EXPECT_EQ(MP4Atom::intToType(atom->type), "free");
    EXPECT_EQ(atom->size, 16);
    EXPECT_EQ(end, 16u);
}

TEST(MP4Atom, UdatWithZeroPaddingYieldsItsThreeVendorChildren)
{
    const QByteArray bytes = udat(fwvr("FW2.1") + box("GPSR", "gps!") + box("SENS", "sens"), 64);
    quint64 end = 0;
    auto atom = parse(bytes + box("free"), &end);
    ASSERT_TRUE(atom);
    // The vendor boxes go to udat_children and leave children empty, yet lookup finds them there
    // as well. Its index starts at 0, so index 1 of a lone GPSR gives null.
    ASSERT_EQ(atom->udat_children.size(), 3u);
    EXPECT_TRUE(atom->children.empty());
    EXPECT_EQ(end, quint64(bytes.size()));

    const MP4Atom *gpsr = atom->lookup(fourCC("GPSR"), 0);
    ASSERT_TRUE(gpsr);
    EXPECT_EQ(gpsr->GPSRBytes, QByteArray("gps!"));
    EXPECT_EQ(atom->lookup(fourCC("SENS"), 0)->SENSBytes, QByteArray("sens"));
    EXPECT_EQ(atom->lookup(fourCC("GPSR"), 1), nullptr);
}

// Qt takes the message handler as a plain function pointer, which cannot capture anything, so the
// collected lines have to live outside the test.
QStringList mp4Lines;

void collectMp4Lines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "tandem.mp4")
        mp4Lines << message;
}

TEST(MP4Atom, UdatByteRecordGoesToTheLogOnlyWhenItsCategoryIsOn)
{
    for (const bool on : {false, true}) {
        // When several rules match a category, the later one wins, so the second rule switches the
        // info messages of tandem.mp4 back on after the first has silenced the group.
        QLoggingCategory::setFilterRules(on ? "tandem.*=false\ntandem.mp4.info=true" : "tandem.*=false");
        mp4Lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMp4Lines);
        parse(udat(box("GPSR", "x"), 0, "camera", "F1280x720 R1280x720 30fps"));
        // The former handler goes back before the expectation runs, so that mp4Lines holds nothing
        // but what the parse logged.
        qInstallMessageHandler(previous);
        EXPECT_EQ(mp4Lines, on ? QStringList{"udat: F1280x720 R1280x720 30fps"} : QStringList()) << on;
    }
    // Filter rules apply to the whole process, so those of the loop would otherwise carry over
    // into the tests that run later.
    QLoggingCategory::setFilterRules("");
}

TEST(MP4Atom, LookupCountsDirectChildrenOfOneType)
{
    auto moov = parse(box("moov", {box("mvhd", QByteArray(100, '\0')), box("trak", {box("mdia")}),
                                   box("trak", {box("tkhd"), box("edts"), hdlr("vide")})}));
    ASSERT_TRUE(moov);
    // The index counts trak boxes alone: the mvhd in front does not shift it, and 1 means the
    // second trak, recognisable by its tkhd.
    const MP4Atom *second = moov->lookup(fourCC("trak"), 1);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->children.size(), 2u);  // boxes no reader looks into leave no record
    EXPECT_EQ(second->children.front()->type, fourCC("tkhd"));
    EXPECT_EQ(second->children.back()->type, fourCC("hdlr"));
    EXPECT_EQ(moov->lookup(fourCC("trak"), 2), nullptr);
    EXPECT_EQ(moov->lookup(fourCC("mdia"), 0), nullptr);  // only direct children
}

// A moov of eight-byte boxes used to cost a record of a few hundred bytes per box.
TEST(MP4Atom, AFloodOfBoxesKeepsFewRecords)
{
    QByteArray payload;
    // Even turns add a trak and odd ones a free, 5,000 of each. The trak boxes are held to the cap
    // for one type, and the free boxes leave no record at all.
    for (int i = 0; i < 10'000; ++i)
        payload += box(i % 2 ? "free" : "trak");
    auto moov = parse(box("moov", payload));
    ASSERT_TRUE(moov);
    EXPECT_EQ(moov->children.size(), size_t(MP4Atom::kMaxChildrenOfOneType));
    EXPECT_EQ(moov->lookup(fourCC("free"), 0), nullptr);
    EXPECT_EQ(moov->lookup(fourCC("trak"), 2)->type, fourCC("trak"));
}

// Few boxes of each type, but a wide tree of them: 64 trak of 64 mdia of 64 minf once kept every
// one of their 262,144 records.
TEST(MP4Atom, AWideTreeKeepsABoundedNumberOfRecords)
{
    QByteArray level = box("minf");
    // Each pass wraps 64 copies of the level below, so the input grows to 64 * 64 * 64 minf boxes
    // in about 2 MB, while no box has more than 64 children.
    for (const char *type : {"mdia", "trak"})
        level = box(type, level.repeated(64));
    auto moov = parse(box("moov", level.repeated(64)));
    ASSERT_TRUE(moov);
    EXPECT_LE(moov->treeRecords, MP4Atom::kMaxRecords);
    // An mdia with its 64 minf takes 65 records, so at most that many may stay unused. This lower
    // bound catches a reader that gives up long before the budget is spent.
    EXPECT_GT(moov->treeRecords, MP4Atom::kMaxRecords - 64 - 2);  // no room for one more mdia
    size_t kept = 0;
    // The lambda calls itself, which needs a variable with a declared type to capture; auto would
    // not do here.
    const std::function<void(const MP4Atom &)> count = [&](const MP4Atom &atom) {
        ++kept;
        for (const auto &child : atom.children)
            count(*child);
    };
    count(*moov);
    // treeRecords of the outermost box counts that box too, as the walk does by starting at the
    // root.
    EXPECT_EQ(kept, size_t(moov->treeRecords));
    EXPECT_TRUE(moov->lookup(fourCC("trak"), 0));
}

// count boxes of one type, each the only child of the one before, the last holding inner.
QByteArray nested(const char *type, int count, const QByteArray &inner = {})
{
    QByteArray bytes;
    bytes.reserve(count * 8 + inner.size());
    // Each header states the bytes from itself to the end: three levels without inner content give
    // sizes 24, 16 and 8. Writing them in order avoids copying the whole string once for each
    // level.
    for (int i = 0; i < count; ++i)
        bytes += be32(quint32(8 * (count - i) + inner.size())) + QByteArray(type, 4);
    return bytes + inner;
}

// Each level of the walk is a call; without a cap 30,000 nested headers overflowed the stack.
TEST(MP4Atom, NestingDeeperThanTheCapEndsCleanly)
{
    const QByteArray entry = fullBox("stsd", be32(1) + box("avc1"));
    struct Case {
        const char *name;
        QByteArray bytes;
        bool tooDeep;
    };
    // The outermost box is at depth 0, so kMaxDepth + 1 boxes just fit. In the last two cases the
    // stsd and its avc1 add two levels to the stbl boxes: 31 + 2 = 33 boxes put the avc1 at depth
    // 32. Those literal counts do not follow kMaxDepth, so a change of the cap means changing them
    // as well.
    const Case cases[] = {
        {"moov at the deepest level read", nested("moov", MP4Atom::kMaxDepth + 1), false},
        {"moov one level deeper", nested("moov", MP4Atom::kMaxDepth + 2), true},
        {"30,000 moov levels", nested("moov", 30'000), true},
        {"sample entry at the deepest level read", nested("stbl", 31, entry), false},
        {"sample entry one level deeper", nested("stbl", 32, entry), true},
    };
    for (const Case &c : cases) {
        quint64 end = 0;
        auto atom = parse(c.bytes + box("free"), &end);
        ASSERT_TRUE(atom) << c.name;
        // Too much depth does not lose the outer box: it comes back with the flag set, and the
        // cursor still moves to its end so that the next sibling can be read.
        EXPECT_EQ(atom->nestedTooDeep, c.tooDeep) << c.name;
        EXPECT_EQ(end, quint64(c.bytes.size())) << c.name;
    }
}

// The colour depth field of a video sample entry once stood in for the box's nesting depth: legal
// depths of 32 and 40 were taken for boxes nested too deep, and entries nested in one another
// were never stopped (50,000 of them overflowed the stack).
TEST(MP4Atom, ColourDepthOfASampleEntryIsNotItsNesting)
{
    // QByteArray::fromHex skips the space. The second byte, 0x64, is the profile 100 expected
    // below.
    const QByteArray avcC = box("avcC", QByteArray::fromHex("016400 1fffe1"));
    for (const quint16 colourDepth : {0x18, 0x20, 0x28, 0x0, 0xFFFF}) {
        // The avcC lies seven levels below the moov, well within the cap, so the flag must stay
        // off whatever value the colour depth has.
        auto moov = parse(box("moov", {box("trak", {box("mdia", {box("minf", {box("stbl", {
            fullBox("stsd", be32(1) + avc1Entry(64, 64, avcC, colourDepth))})})})})}));
        ASSERT_TRUE(moov) << colourDepth;
        EXPECT_FALSE(moov->nestedTooDeep) << colourDepth;
        const MP4Atom *stsd = moov->lookup(fourCC("trak"), 0)->lookup(fourCC("mdia"), 0)->lookup(fourCC("minf"), 0)
                                  ->lookup(fourCC("stbl"), 0)->lookup(fourCC("stsd"), 0);
        ASSERT_TRUE(stsd) << colourDepth;
        const MP4Atom *config = stsd->lookup(fourCC("avc1"), 0)->lookup(fourCC("avcC"), 0);
        ASSERT_TRUE(config) << colourDepth;
        EXPECT_EQ(config->avcProfile, 100) << colourDepth;
    }
    // Taken as a depth, either value would start afresh in each entry and never climb to the cap;
    // only a count passed down from parent to child can stop this input.
    for (const quint16 colourDepth : {0x18, 0x0}) {
        const QByteArray bytes = fullBox("stsd", be32(1) + nestedEntries(50'000, colourDepth));
        quint64 end = 0;
        auto stsd = parse(bytes + box("free"), &end);
        ASSERT_TRUE(stsd) << colourDepth;
        EXPECT_TRUE(stsd->nestedTooDeep) << colourDepth;
        EXPECT_EQ(end, quint64(bytes.size())) << colourDepth;
    }
}

// ES descriptors nested inside each other, each with a four-byte length.
TEST(MP4Atom, DescriptorsNestedDeeperThanTheCapEndCleanly)
{
    QByteArray bytes;
    for (int i = 0; i < 10'000; ++i) {
        const QByteArray payload = QByteArray::fromHex("000100") + bytes;
        const quint32 n = quint32(payload.size());
        // The length is split into groups of seven bits, highest first, with 0x80 set on all but
        // the last. A payload of 203 bytes, 128 + 75, is written as 80 80 81 4B. Each pass adds 8
        // bytes: the tag, four length bytes and three bytes of fields.
        bytes = QByteArray::fromHex("03") + char(0x80 | (n >> 21 & 0x7F)) + char(0x80 | (n >> 14 & 0x7F))
            + char(0x80 | (n >> 7 & 0x7F)) + char(n & 0x7F) + payload;
    }
    IFBytesData data(bytes);
    auto descriptor = MP4Descriptor::createDescriptor(data);
    ASSERT_TRUE(descriptor);
    // Counting starts at 1 for the outermost descriptor, which has depth 0, so a chain reaching
    // down to kMaxDepth has kMaxDepth + 1 levels.
    int levels = 1;
    for (const MP4Descriptor *d = descriptor.get(); !d->children.empty(); d = d->children.front().get())
        ++levels;
    EXPECT_EQ(levels, MP4Descriptor::kMaxDepth + 1);
    EXPECT_EQ(data.position(), quint64(bytes.size()));
}

TEST(MP4Atom, HevcSampleEntryWithItsConfiguration)
{
    // Main profile (1) in byte 1, level 93 (3.1) in byte 12.
    const QByteArray hvcC = box("hvcC", QByteArray::fromHex("01 01 60000000 900000000000 5d f000fcfdf8f800000f"));
    for (const char *type : {"hvc1", "hev1"}) {
        // These are the same 78 bytes that avc1Fields lays out, here with an empty compressor
        // name. The hvcC is found only if the reader passes over exactly that many.
        const QByteArray entry = QByteArray(6, '\0') + be16(1) + QByteArray(16, '\0') + be16(1280)
            + be16(720) + be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1) + QByteArray(32, '\0')
            + be16(0x18) + be16(0xFFFF);
        auto stsd = parse(fullBox("stsd", be32(1) + box(type, entry + hvcC)));
        ASSERT_EQ(stsd->children.size(), 1u) << type;
        const MP4Atom *sample = stsd->children.front().get();
        EXPECT_EQ(MP4Atom::intToType(sample->type), type);
        EXPECT_EQ(sample->width, 1280) << type;
        const MP4Atom *config = sample->lookup(fourCC("hvcC"), 0);
        ASSERT_TRUE(config) << type;
        EXPECT_EQ(config->hevcProfile, 1) << type;
        EXPECT_EQ(config->hevcLevel, 93) << type;
    }
}

TEST(MP4Atom, SampleTables)
{
    // A common size other than zero replaces the table: the 1000 samples are all 512 bytes, no
    // entries follow, and samples stays empty.
    auto fixed = parse(fullBox("stsz", be32(512) + be32(1000)));
    EXPECT_EQ(fixed->sampleSize, 512);
    EXPECT_TRUE(fixed->samples.empty());

    EXPECT_EQ(parse(stsz({10, 20, 30}))->samples, (std::vector<quint32>{10, 20, 30}));
    EXPECT_EQ(parse(stco({1000, 5000}))->chunks, (std::vector<quint64>{1000, 5000}));
    // The first offset is 5 * 2^32, whose lower 32 bits are zero, so a reader that kept only 32
    // bits would return 0.
    const QByteArray co64 = fullBox("co64", be32(2) + be64(quint64(5) << 32) + be64(7));
    EXPECT_EQ(parse(co64)->chunks, (std::vector<quint64>{quint64(5) << 32, 7}));
    EXPECT_EQ(parse(stss({1, 31}))->syncSamples, (std::vector<quint32>{1, 31}));

    auto runs = parse(stts({{30, 512}, {1, 256}}));
    ASSERT_EQ(runs->timeToSamplesRecords.size(), 2u);
    EXPECT_EQ(runs->timeToSamplesRecords[1].sampleDuration, 256u);

    // The offset is written as the unsigned word 0xFFFFFE00 and must come back as a signed -512.
    auto offsets = parse(ctts({{1, quint32(-512)}}));
    EXPECT_EQ(offsets->comptimeToSamplesRecords.at(0).sampleOffset, -512);

    // A run lasts until the first chunk of the next one: chunks 1 and 2 hold two samples each, and
    // from chunk 3 on there is one.
    auto chunks = parse(stsc({{1, 2}, {3, 1}}));
    ASSERT_EQ(chunks->records.size(), 2u);
    EXPECT_EQ(chunks->records[1].firstChunk, 3u);
    EXPECT_EQ(chunks->records[1].samplePerChunk, 1u);
}

TEST(MP4Atom, MediaHeaderAndHandler)
{
    EXPECT_EQ(parse(mdhd(90000))->timeScale, 90000);
    // Version 1 widens the two times before the time scale to 64 bits, which moves it from 8 to 16
    // bytes after the version and flags. A reader that ignored the version would pick up part of a
    // time, here 0.
    const QByteArray v1 = fullBox("mdhd", be64(0) + be64(0) + be32(48000) + be64(0) + be32(0), 1);
    EXPECT_EQ(parse(v1)->timeScale, 48000);

    const QByteArray unterminated = hdlr("soun", "SoundHandler");
    quint64 end = 0;
    // Reading the handler's name must end with the box; running on would swallow the free box and
    // move the cursor past the expected end.
    auto atom = parse(unterminated + box("free"), &end);
    EXPECT_EQ(atom->handlerType, fourCC("soun"));
    EXPECT_EQ(end, quint64(unterminated.size()));
}

TEST(MP4Atom, VideoSampleEntryFindsItsConfigurationWithLoggingOnOrOff)
{
    const QByteArray avcC = box("avcC", QByteArray::fromHex("016400 1fffe1"));
    // The fields must use up the same 78 bytes whether or not they are logged, or the search for
    // the avcC would start at the wrong offset.
    for (const char *rules : {"tandem.*=false", "tandem.*=true"}) {
        QLoggingCategory::setFilterRules(rules);
        auto stsd = parse(fullBox("stsd", be32(1) + avc1Entry(1280, 720, avcC)));
        ASSERT_EQ(stsd->children.size(), 1u) << rules;
        const MP4Atom &avc1 = *stsd->children.front();
        EXPECT_EQ(avc1.width, 1280) << rules;
        EXPECT_EQ(avc1.height, 720) << rules;
        const MP4Atom *config = avc1.lookup(fourCC("avcC"), 0);
        ASSERT_TRUE(config) << rules;
        EXPECT_EQ(config->avcProfile, 100);
        EXPECT_EQ(config->avcLevel, 31);
        // The kept bytes are the payload of the avcC, without its 8-byte box header.
        EXPECT_EQ(config->videoConfigBytes, QByteArray::fromHex("0164001fffe1"));
    }
    QLoggingCategory::setFilterRules("");
}

TEST(MP4Atom, AudioSampleEntryWithItsDescriptors)
{
    auto mp4a = parse(mp4aEntry(48000, fullBox("esds", esDescriptor())));
    ASSERT_TRUE(mp4a);
    // For an audio entry timeScale holds the sample rate and sampleSize the bits per sample,
    // unlike in an stsz, where sampleSize is in bytes.
    EXPECT_EQ(mp4a->timeScale, 48000);
    EXPECT_EQ(mp4a->channelCount, 2);
    EXPECT_EQ(mp4a->sampleSize, 16);
    const MP4Atom *esds = mp4a->lookup(fourCC("esds"), 0);
    ASSERT_TRUE(esds && esds->esdDescriptor);
    const MP4Descriptor &es = *esds->esdDescriptor;
    EXPECT_EQ(es.type, 3);
    ASSERT_EQ(es.children.size(), 2u);  // decoder configuration and SL configuration
    const MP4Descriptor &config = *es.children[0];
    EXPECT_EQ(config.type, 4);
    ASSERT_EQ(config.children.size(), 1u);
    EXPECT_EQ(config.children[0]->type, 5);
    EXPECT_EQ(config.children[0]->dsID, QByteArray::fromHex("1210"));
}

TEST(MP4Descriptor, MultiByteLengthCountsItsLengthBytes)
{
    const QByteArray payload(34, '\x07');
    // The length bytes 80 80 80 22 carry 34 in their lowest seven bits. Together with the tag and
    // the four length bytes that makes 39 bytes read, and "tail" must stay untouched.
    IFBytesData data(QByteArray::fromHex("0580808022") + payload + "tail");
    auto descriptor = MP4Descriptor::createDescriptor(data);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->size, 34);
    EXPECT_EQ(descriptor->read, 1 + 4 + 34);
    EXPECT_EQ(descriptor->dsID, payload);
    // The data starts after the tag and the four length bytes, so its offset depends on how the
    // length was written: a single length byte would give 2.
    EXPECT_EQ(descriptor->decSpecificDataOffset, 5);
    EXPECT_EQ(data.position(), 39u);
}

TEST(MP4Descriptor, MalformedLengthsGiveNone)
{
    const char *cases[] = {
        "0510aabb",        // length past the data
        "058080808001aa",  // five length bytes
        "03",              // no length at all
        "030300",          // ES descriptor shorter than its fields
    };
    for (const char *bytes : cases) {
        IFBytesData data(QByteArray::fromHex(bytes));
        EXPECT_EQ(MP4Descriptor::createDescriptor(data), nullptr) << bytes;
    }
}

// Malformed boxes: each ends its level without moving backwards, and keeps what it could.
TEST(MP4Atom, MalformedInputEndsTheLevelCleanly)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool atom;            // whether a box comes back
        quint64 endPosition;  // where the cursor is left
        size_t children;      // children (or table entries) of the box that came back
    };
    // An mdhd of version 0 has 20 bytes of fields after its version and flags, and this one has
    // only 4. Reading on would eat into the hdlr behind it.
    const QByteArray shortMdhd = fullBox("mdhd", be32(0));
    // A bad top-level size gives no box and leaves the cursor just after the header bytes already
    // read, 8 or 16. A bad child ends only its parent's list: in "child past its parent" the first
    // trak is kept and the cursor goes to 8 + 8 + 16 = 32, the end of the moov. Absurd counts are
    // limited by the bytes present, so the stsz claiming 0xFFFFFFFF entries yields two.
    const Case cases[] = {
        {"empty", {}, false, 0, 0},
        {"three bytes", QByteArray::fromHex("000000"), false, 0, 0},
        {"zero size runs to the end", be32(0) + "free" + QByteArray(8, '\0'), true, 16, 0},
        {"size below header", be32(4) + "free" + QByteArray(8, '\0'), false, 8, 0},
        {"size past the end", be32(100) + "free" + QByteArray(8, '\0'), false, 8, 0},
        {"large size below header", be32(1) + "free" + be64(8), false, 16, 0},
        {"large size negative", be32(1) + "free" + be64(quint64(-16)), false, 16, 0},
        {"large size cut short", be32(1) + "free" + be32(0), false, 8, 0},
        {"uuid cut short", be32(24) + "uuid" + QByteArray(4, '\0'), false, 8, 0},
        {"child past its parent",
         box("moov", box("trak") + be32(64) + "trak" + QByteArray(8, '\0')) + box("free"), true, 32, 1},
        {"child below its header", box("moov", box("trak") + be32(2) + "trak"), true, 24, 1},
        {"trailing bytes in a container", box("moov", box("trak") + "xyz"), true, 19, 1},
        {"fields past the box end keep the next sibling",
         box("mdia", shortMdhd + hdlr("vide")), true, quint64(8 + shortMdhd.size() + hdlr("vide").size()), 2},
        {"absurd stsz count", fullBox("stsz", be32(0) + be32(0xFFFFFFFF) + be32(7) + be32(9)), true, 28, 2},
        {"absurd stts count", fullBox("stts", be32(0x7FFFFFFF) + be32(1) + be32(2) + "abc"), true, 27, 1},
        {"absurd stsd count", fullBox("stsd", be32(0xFFFFFFFF) + box("avc1") + be32(0)), true, 28, 1},
        {"udat text record past its end", box("udat", be32(0xFFFF) + "text"), true, 16, 0},
        {"udat text record below 4", box("udat", be32(2) + box("GPSR")), true, 20, 0},
        {"esds descriptor past its end", fullBox("esds", QByteArray::fromHex("0340000100")), true, 17, 0},
    };
    for (const Case &c : cases) {
        quint64 end = 0;
        auto atom = parse(c.bytes, &end);
        EXPECT_EQ(bool(atom), c.atom) << c.name;
        EXPECT_EQ(end, c.endPosition) << c.name;
        if (atom && c.atom) {
            // Adding up the four lists lets one expected number serve containers, udat, stsz and
            // stts alike. An ES descriptor is in none of them, so the esds case expects 0.
            const size_t count = atom->children.size() + atom->udat_children.size() + atom->samples.size()
                + atom->timeToSamplesRecords.size();
            EXPECT_EQ(count, c.children) << c.name;
        }
    }
}

TEST(MP4Atom, TextOfATypeCode)
{
    // The first letter is the highest byte, as in the file's big-endian order: 'm' is 0x6D.
    // intToType turns the number back into the same four letters.
    EXPECT_EQ(fourCC("moov"), 0x6D6F6F76);
    EXPECT_EQ(MP4Atom::intToType(0x6D6F6F76), "moov");
    EXPECT_EQ(MP4Atom::intToType(fourCC("FWVR")), "FWVR");
}

}  // namespace
