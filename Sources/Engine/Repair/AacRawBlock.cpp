/*
 * Measures a raw AAC block by parsing its elements just far enough to know where each one ends,
 * without reconstructing any sound. The constructor takes the sampling index and channel count
 * from the stream's config, and measure() starts a new BlockWalk with them for each block. Within
 * a channel the order is fixed: windowInfo gives the band layout, sections fills _books from it,
 * and scalefactors and spectra use those books to know which codes follow. Running out of bits
 * sets a lasting flag in the reader, so a step can read several fields and check once at its end.
 */
#include "AacRawBlock.h"

#include "AacTables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Outcome = AacRawBlock::Outcome;

enum Element { kSingle = 0, kPair = 1, kCoupling = 2, kLowFrequency = 3, kData = 4, kProgram = 5, kFill = 6, kEnd = 7 };
enum Book { kZeroBook = 0, kEscapeBook = 11, kReservedBook = 12, kNoiseBook = 13 };
constexpr int kEightShort = 2;
// Reached when each of the eight short windows forms a group of its own.
constexpr int kMaxGroups = 8;
constexpr int kMaxBands = 64;
// Scale factor differences are coded around this symbol; the first noise energy is sent raw.
constexpr int kNoChange = 60;
constexpr int kNoiseRawBits = 9;

class BitReader
{
public:
    BitReader(const uchar *data, qint64 bytes) : _data(data), _size(bytes * 8) {}

    bool failed() const { return _failed; }
    qint64 position() const { return _at; }
    qint64 left() const { return _size - _at; }

    quint32 bits(int count)
    {
        // A read past the end gives 0 and leaves nothing to read, so later reads of a bit or more
        // fail too. Since 0 is also a valid value, callers must ask failed() before trusting what
        // they got.
        if (count > left()) {
            _failed = true;
            _at = _size;
            return 0;
        }
        quint32 value = 0;
        // The highest bit of a byte comes first: position 10 is byte 1, shifted right by 5.
        for (int i = 0; i < count; ++i, ++_at)
            value = (value << 1) | ((_data[_at >> 3] >> (7 - (_at & 7))) & 1);
        return value;
    }
    int bit() { return int(bits(1)); }
    void skip(qint64 count)
    {
        // Compared with what is left before moving, so _at never passes _size.
        if (count > left()) {
            _failed = true;
            _at = _size;
            return;
        }
        _at += count;
    }
    // The outer mask turns a full 8 into 0: position 13 skips 3 bits, position 16 none.
    void align() { skip((8 - (_at & 7)) & 7); }

private:
    const uchar *_data;
    qint64 _size;
    qint64 _at = 0;
    bool _failed = false;
};

// A codebook as a binary tree walked a bit at a time: a node's child is an inner node's index
// (above 0), a leaf (~symbol, below 0), or 0 where no code goes.
class HuffmanTree
{
public:
    explicit HuffmanTree(const AacTables::Codebook &book)
    {
        // The root is node 0. No branch leads back to it, which frees 0 to mean that no code goes
        // there.
        _nodes.push_back({0, 0});
        for (int symbol = 0; symbol < book.size; ++symbol) {
            int node = 0;
            // Codes are followed from their highest bit down. For symbol 5 with the three-bit code
            // 101, the walk takes branches 1 and 0, then stores ~5, which is -6, under branch 1.
            // Symbol 0 becomes -1, so it stays distinct from an empty branch.
            for (int i = book.bits[symbol] - 1; i >= 0; --i) {
                const int branch = (book.codes[symbol] >> i) & 1;
                if (i == 0) {
                    _nodes[size_t(node)][size_t(branch)] = ~symbol;
                } else {
                    if (_nodes[size_t(node)][size_t(branch)] == 0) {
                        // Nodes refer to each other by index because push_back may move the whole
                        // vector. The index is stored before the push, while size() still equals
                        // the new node's place.
                        _nodes[size_t(node)][size_t(branch)] = int(_nodes.size());
                        _nodes.push_back({0, 0});
                    }
                    node = _nodes[size_t(node)][size_t(branch)];
                }
            }
        }
    }

    // The next symbol, or -1 when the bits end first or spell no code.
    int read(BitReader &reader) const
    {
        int node = 0;
        for (;;) {
            const int child = _nodes[size_t(node)][size_t(reader.bit())];
            // The failure test is needed as well: a bit read past the end comes back as 0 and
            // could otherwise complete a valid code.
            if (reader.failed() || child == 0)
                return -1;
            if (child < 0)
                return ~child;
            node = child;
        }
    }

private:
    std::vector<std::array<int, 2>> _nodes;
};

struct Trees {
    HuffmanTree scalefactors{AacTables::scalefactors()};
    std::vector<HuffmanTree> spectral;

    Trees()
    {
        // Book n lands at index n - 1, which spectra() relies on.
        for (int book = 1; book <= 11; ++book)
            spectral.emplace_back(AacTables::spectral(book));
    }
};

const Trees &trees()
{
    // Built on first use, and only once even if several threads arrive together; afterwards it is
    // only read.
    static const Trees built;
    return built;
}

// How a book's symbol spells its values: how many, in what base, and whether signs follow.
struct BookShape {
    int dimensions;
    int base;
    bool unsignedValues;
};

BookShape shapeOf(int book)
{
    // A symbol is a number with one digit per value: books 1 to 4 spell four values in base 3,
    // giving 81 symbols. The default serves book 11, since spectra() passes on only 1 to 11; its
    // base 17 leaves 16 as the mark of an escaped value.
    switch (book) {
    case 1: case 2: return {4, 3, false};
    case 3: case 4: return {4, 3, true};
    case 5: case 6: return {2, 9, false};
    case 7: case 8: return {2, 8, true};
    case 9: case 10: return {2, 13, true};
    default: return {2, 17, true};
    }
}

struct WindowInfo {
    bool eightShort = false;
    int maxBand = 0;
    int groups = 1;
    std::array<int, kMaxGroups> groupLength{};
    AacTables::Bands bands;
};

class BlockWalk
{
public:
    BlockWalk(const uchar *data, qint64 available, int samplingIndex)
        : _reader(data, available), _samplingIndex(samplingIndex)
    {
    }

    AacRawBlock::Result run(int channels);

private:
    Outcome windowInfo(WindowInfo &info);
    Outcome channelStream(bool commonWindow, WindowInfo &info);
    Outcome sections(const WindowInfo &info);
    Outcome scalefactors(int globalGain, const WindowInfo &info);
    Outcome pulses(const WindowInfo &info);
    Outcome noiseShaping(const WindowInfo &info);
    Outcome spectra(const WindowInfo &info);
    Outcome pair();
    Outcome dataStream();
    Outcome fill();

    Outcome ended() const { return _reader.failed() ? Outcome::Malformed : Outcome::Whole; }

    BitReader _reader;
    int _samplingIndex;
    // The codebook of each band, in rows of kMaxBands per group: group 2, band 5 is entry 133.
    // maxBand comes from at most six bits, so it stays within a row. The next channel overwrites
    // the entries; leftovers beyond its own maxBand are not read.
    std::array<quint8, kMaxGroups * kMaxBands> _books{};
};

Outcome BlockWalk::windowInfo(WindowInfo &info)
{
    _reader.bit();  // reserved; decoders let it pass
    const int sequence = int(_reader.bits(2));
    _reader.bit();  // window shape
    info = WindowInfo{};
    // The first window always opens a group; the grouping bits below speak only of the seven after
    // it.
    info.groupLength[0] = 1;
    if (sequence == kEightShort) {
        info.eightShort = true;
        info.maxBand = int(_reader.bits(4));
        const quint32 grouping = _reader.bits(7);
        // A set bit adds the next window to the current group and a clear one opens a new group.
        // 1100000 gives a first group of three windows and five groups of one: six groups, eight
        // windows.
        for (int i = 6; i >= 0; --i) {
            if (grouping & (1u << i))
                ++info.groupLength[size_t(info.groups - 1)];
            else
                info.groupLength[size_t(info.groups++)] = 1;
        }
        info.bands = AacTables::shortWindow(_samplingIndex);
    } else {
        info.maxBand = int(_reader.bits(6));
        // Prediction belongs to other profiles than the low-complexity one.
        if (_reader.bit())
            return Outcome::Malformed;
        info.bands = AacTables::longWindow(_samplingIndex);
    }
    // Later steps index the band edges up to maxBand, so a larger value must be stopped here.
    if (info.maxBand > info.bands.count)
        return Outcome::Malformed;
    return ended();
}

Outcome BlockWalk::sections(const WindowInfo &info)
{
    const int lengthBits = info.eightShort ? 3 : 5;
    // A length of all ones (31, or 7 for short windows) means that another length follows and is
    // added: 31 then 4 makes 35 bands. A section of exactly 31 bands is therefore written as 31
    // and 0.
    const int escape = (1 << lengthBits) - 1;
    for (int group = 0; group < info.groups; ++group) {
        int band = 0;
        while (band < info.maxBand) {
            const int book = int(_reader.bits(4));
            if (book == kReservedBook)
                return Outcome::Malformed;
            int end = band;
            int step = 0;
            do {
                step = int(_reader.bits(lengthBits));
                end += step;
                // Checked at every step, which keeps the writes to _books within the row. It also
                // ends the outer loop on exhausted data, where lengths of 0 would make no
                // progress.
                if (_reader.failed() || end > info.maxBand)
                    return Outcome::Malformed;
            } while (step == escape);
            for (; band < end; ++band)
                _books[size_t(group * kMaxBands + band)] = quint8(book);
        }
    }
    return ended();
}

Outcome BlockWalk::scalefactors(int globalGain, const WindowInfo &info)
{
    const HuffmanTree &tree = trees().scalefactors;
    // The running gain starts at the global gain and carries on across groups. From 120, symbol 57
    // moves it to 117.
    int gain = globalGain;
    bool firstNoise = true;
    for (int group = 0; group < info.groups; ++group) {
        for (int band = 0; band < info.maxBand; ++band) {
            // A zero band has no scale factor and takes no bits, so reading one here would shift
            // everything after it.
            const int book = _books[size_t(group * kMaxBands + band)];
            if (book == kZeroBook)
                continue;
            if (book == kNoiseBook && firstNoise) {
                firstNoise = false;
                _reader.skip(kNoiseRawBits);
                continue;
            }
            const int symbol = tree.read(_reader);
            if (symbol < 0)
                return Outcome::Malformed;
            // Intensity positions and noise energies are clipped by a decoder, not refused.
            if (book >= kNoiseBook)
                continue;
            gain += symbol - kNoChange;
            // Leaving the range means the bits are not a real channel, which helps to tell damaged
            // data from a block.
            if (gain < 0 || gain > 255)
                return Outcome::Malformed;
        }
    }
    return ended();
}

Outcome BlockWalk::pulses(const WindowInfo &info)
{
    // Pulses exist for long windows only.
    if (info.eightShort)
        return Outcome::Malformed;
    const int count = int(_reader.bits(2)) + 1;
    const int band = int(_reader.bits(6));
    if (band >= info.bands.count)
        return Outcome::Malformed;
    const int lines = info.bands.edges[info.bands.count];
    // Starts at the chosen band's first line; each pulse then adds its offset to the place of the
    // one before, so the sum has to be checked every time.
    int position = info.bands.edges[band];
    for (int i = 0; i < count; ++i) {
        position += int(_reader.bits(5));
        if (position >= lines)
            return Outcome::Malformed;
        _reader.bits(4);  // amplitude
    }
    return ended();
}

Outcome BlockWalk::noiseShaping(const WindowInfo &info)
{
    const int windows = info.eightShort ? 8 : 1;
    const int maxOrder = info.eightShort ? 7 : 12;
    for (int window = 0; window < windows; ++window) {
        // The number of filters is given per window, in one bit for short windows and two for a
        // long one. A window without filters has no resolution bit either.
        const int filters = int(_reader.bits(info.eightShort ? 1 : 2));
        if (filters == 0)
            continue;
        const int resolution = _reader.bit();
        for (int filter = 0; filter < filters; ++filter) {
            _reader.bits(info.eightShort ? 4 : 6);  // length
            const int order = int(_reader.bits(info.eightShort ? 3 : 5));
            if (order > maxOrder)
                return Outcome::Malformed;
            if (order == 0)
                continue;
            _reader.bit();  // direction
            const int compress = _reader.bit();
            // A coefficient takes 3 or 4 bits by resolution, and one less when compressed: order 5
            // with both bits set skips 5 x 3 = 15 bits.
            _reader.skip(qint64(order) * (resolution + 3 - compress));
        }
    }
    return ended();
}

Outcome BlockWalk::spectra(const WindowInfo &info)
{
    const Trees &books = trees();
    for (int group = 0; group < info.groups; ++group) {
        for (int band = 0; band < info.maxBand; ++band) {
            const int book = _books[size_t(group * kMaxBands + band)];
            // Zero, noise and intensity bands carry no spectral codes.
            if (book == kZeroBook || book > kEscapeBook)
                continue;
            const BookShape shape = shapeOf(book);
            const HuffmanTree &tree = books.spectral[size_t(book - 1)];
            // A group's windows share their codes: a band 8 lines wide in a group of three windows
            // has 24 lines, which is 6 words of four values.
            const int lines = (info.bands.edges[band + 1] - info.bands.edges[band]) * info.groupLength[size_t(group)];
            for (int word = 0; word < lines / shape.dimensions; ++word) {
                int symbol = tree.read(_reader);
                if (symbol < 0)
                    return Outcome::Malformed;
                if (!shape.unsignedValues)
                    continue;
                int escapes = 0;
                // Takes the symbol apart from its last digit. Symbol 19 in base 8 gives 3 and 2,
                // so two sign bits follow. The order of the digits does not matter, as only the
                // nonzero and escaped ones are counted.
                for (int i = 0; i < shape.dimensions; ++i, symbol /= shape.base) {
                    const int value = symbol % shape.base;
                    if (value != 0)
                        _reader.bit();  // its sign
                    // Counted now and read later, because the escapes come after all of the word's
                    // signs.
                    escapes += book == kEscapeBook && value == 16;
                }
                // An escaped value: N ones and a zero, then N + 4 bits; N stops at 8.
                for (; escapes > 0; --escapes) {
                    int ones = 0;
                    while (_reader.bit() == 1 && !_reader.failed()) {
                        if (++ones > 8)
                            return Outcome::Malformed;
                    }
                    // With two ones the prefix is 110 and 6 bits follow.
                    _reader.skip(ones + 4);
                }
                if (_reader.failed())
                    return Outcome::Malformed;
            }
        }
    }
    return ended();
}

Outcome BlockWalk::channelStream(bool commonWindow, WindowInfo &info)
{
    // The gain comes before the window info, even when the channel has a window of its own.
    const int globalGain = int(_reader.bits(8));
    if (!commonWindow) {
        if (const Outcome outcome = windowInfo(info); outcome != Outcome::Whole)
            return outcome;
    }
    if (const Outcome outcome = sections(info); outcome != Outcome::Whole)
        return outcome;
    if (const Outcome outcome = scalefactors(globalGain, info); outcome != Outcome::Whole)
        return outcome;
    // A flag bit announces each optional part and sits right before it, so these bits must be read
    // in this order.
    if (_reader.bit()) {
        if (const Outcome outcome = pulses(info); outcome != Outcome::Whole)
            return outcome;
    }
    if (_reader.bit()) {
        if (const Outcome outcome = noiseShaping(info); outcome != Outcome::Whole)
            return outcome;
    }
    // Gain control belongs to the scalable-sampling-rate profile.
    if (_reader.bit())
        return Outcome::Unsupported;
    return spectra(info);
}

Outcome BlockWalk::pair()
{
    WindowInfo info;
    const bool commonWindow = _reader.bit();
    if (commonWindow) {
        if (const Outcome outcome = windowInfo(info); outcome != Outcome::Whole)
            return outcome;
        // 1 means a mask follows with one bit per group and band; 0 and 2 apply to the whole pair
        // and add no bits; 3 is reserved.
        const int midSide = int(_reader.bits(2));
        if (midSide == 3)
            return Outcome::Malformed;
        if (midSide == 1)
            _reader.skip(qint64(info.groups) * info.maxBand);
    }
    // With a common window the layout is sent once, so the second channel works on a copy of it.
    // Otherwise channelStream() reads a separate one into each.
    WindowInfo second = info;
    if (const Outcome outcome = channelStream(commonWindow, info); outcome != Outcome::Whole)
        return outcome;
    return channelStream(commonWindow, second);
}

Outcome BlockWalk::dataStream()
{
    const bool aligned = _reader.bit();
    int count = int(_reader.bits(8));
    // A count of 255 is extended by a second byte: 255 then 10 makes 265 bytes.
    if (count == 255)
        count += int(_reader.bits(8));
    // Alignment is counted from the first byte given to the reader, so the walk has to begin at
    // the block's start.
    if (aligned)
        _reader.align();
    _reader.skip(qint64(count) * 8);
    return ended();
}

Outcome BlockWalk::fill()
{
    // The tag's four bits are the count here.
    int count = int(_reader.bits(4));
    // The extra byte counts from 14, not 15: a value of 1 means 15 bytes.
    if (count == 15)
        count += int(_reader.bits(8)) - 1;
    _reader.skip(qint64(count) * 8);
    return ended();
}

AacRawBlock::Result BlockWalk::run(int channels)
{
    int singles = 0;
    int pairs = 0;
    for (;;) {
        const int element = int(_reader.bits(3));
        // Tested before the tag is used, because the 0 of a failed read would pass for a single
        // channel element.
        if (_reader.failed())
            return {};
        if (element == kEnd)
            break;
        Outcome outcome = Outcome::Malformed;
        switch (element) {
        case kSingle:
        case kPair: {
            _reader.bits(4);  // instance tag
            // A decoder maps the first channel element to the configured channels whatever its
            // kind; stereo may also come as two single channels. Any more is not this stream's.
            (element == kSingle ? singles : pairs) += 1;
            // For stereo, one pair or two singles pass, while a single with a pair does not. For
            // mono, a second channel element of either kind ends the walk.
            if (singles + pairs > 1 && !(channels == 2 && singles == 2 && pairs == 0))
                return {};
            WindowInfo info;
            outcome = element == kSingle ? channelStream(false, info) : pair();
            break;
        }
        case kData:
            _reader.bits(4);
            outcome = dataStream();
            break;
        case kFill:
            outcome = fill();
            break;
        case kCoupling:
        case kProgram:
            return {Outcome::Unsupported, 0};
        case kLowFrequency:
        default:
            return {};
        }
        if (outcome != Outcome::Whole)
            return {outcome, 0};
        if (_reader.left() < 3)
            return {};
    }
    // Fill and data elements alone do not make a frame.
    if (singles + pairs == 0)
        return {};
    // A block is padded to a whole byte: ending at bit 1003 it is aligned to 1008, which is 126
    // bytes.
    _reader.align();
    if (_reader.failed())
        return {};
    return {Outcome::Whole, _reader.position() / 8};
}

}  // namespace

AacRawBlock::AacRawBlock(const QByteArray &config)
{
    BitReader reader(reinterpret_cast<const uchar *>(config.constData()), config.size());
    const auto objectType = [&reader] {
        const int type = int(reader.bits(5));
        // Types from 32 on are written as 31 and then six more bits.
        return type == 31 ? 32 + int(reader.bits(6)) : type;
    };
    int type = objectType();
    const int samplingIndex = int(reader.bits(4));
    // Indexes 0 to 12 name standard rates; 13 and 14 are reserved, and 15 announces a written-out
    // frequency, which is not handled here.
    if (samplingIndex > 12)
        return;
    const int channels = int(reader.bits(4));
    // High-efficiency AAC (with parametric stereo, 29) carries its extra data in fill elements
    // around a low-complexity core.
    if (type == 5 || type == 29) {
        // This is the extended sampling index, where 15 brings a 24-bit frequency. It is read only
        // to reach the core's object type; the index kept is the first one, at which the core
        // runs.
        if (reader.bits(4) == 15)
            reader.bits(24);
        type = objectType();
    }
    const bool shortFrames = reader.bit();
    if (reader.failed() || type != 2 || shortFrames || channels < 1 || channels > 2)
        return;
    // Stored only once the whole config has passed; the returns above leave both members as they
    // were initialised.
    _samplingIndex = samplingIndex;
    _channels = channels;
}

AacRawBlock::Result AacRawBlock::measure(const uchar *data, qint64 available) const
{
    if (!isValid())
        return {Outcome::Unsupported, 0};
    if (!data || available <= 0)
        return {};
    // The cap limits how far a walk through damaged data can run. The walker is a temporary, so no
    // state passes from one block to the next.
    return BlockWalk(data, std::min(available, kMaxBlockBytes), _samplingIndex).run(_channels);
}
