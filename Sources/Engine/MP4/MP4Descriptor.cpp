/*
 * Parses a tree of tagged, length-prefixed descriptors. createDescriptor reads the tag and length
 * and dispatches to a handler, which may call addChild and so recurse one level deeper. While a
 * handler runs, read counts consumed payload bytes; afterwards it holds the descriptor's full
 * length, which addChild adds to the parent's count.
 */
#include "MP4Descriptor.h"

#include "ParserLogging.h"

namespace {

// The length field is at most four bytes of seven bits each.
constexpr int kMaxLengthBytes = 4;

}  // namespace

// Returns null when nested too deeply or when the bytes run out. The exception is caught at the
// level where it arises, so a bad child ends its parent's list but the parent and its earlier
// children survive.
std::unique_ptr<MP4Descriptor> MP4Descriptor::createDescriptor(IFBytesData &data, int depth)
{
    if (depth > kMaxDepth) {
        qCDebug(lcMp4, "Descriptor nested deeper than %d levels", kMaxDepth);
        return nullptr;
    }
    try {
        const quint8 tag = quint8(data.getInt8());
        quint32 length = 0;
        int k = 0;
        quint8 byte = 0;
        do {
            if (k == kMaxLengthBytes)
                throw BytesOutOfRange("descriptor length longer than four bytes");
            byte = quint8(data.getInt8());
            // The high bit marks a further byte: 0x81 0x00 gives (1 << 7) | 0 = 128. Four bytes
            // yield at most 28 bits, so the cast to qint32 cannot overflow.
            length = (length << 7) | (byte & 0x7F);
            ++k;
        } while (byte & 0x80);

        auto descriptor = std::make_unique<MP4Descriptor>();
        descriptor->type = tag;
        descriptor->size = qint32(length);
        descriptor->depth = depth;
        IFBytesData payload = data.window(length);
        switch (tag) {
        case 3:
            descriptor->createESDescriptor(payload);
            break;
        case 4:
            descriptor->createDecoderConfigDescriptor(payload);
            break;
        case 5:
            descriptor->createDecSpecificInfoDescriptor(payload);
            break;
        default:
            break;
        }
        // Moves past the whole payload however little the handler used, so the next sibling starts
        // at the right byte.
        data.skip(qint64(length));
        // Replaces the handler's count with tag, length bytes and payload: 1 + 2 + 128 = 131 for
        // the length above.
        descriptor->read = 1 + k + qint32(length);
        return descriptor;
    } catch (const BytesOutOfRange &error) {
        qCDebug(lcMp4, "Malformed descriptor: %s", error.what());
        return nullptr;
    }
}

bool MP4Descriptor::addChild(IFBytesData &data)
{
    auto child = createDescriptor(data, depth + 1);
    if (!child) {
        qCDebug(lcMp4, "Failed to create MP4Descriptor");
        return false;
    }
    read += child->read;
    children.push_back(std::move(child));
    return true;
}

void MP4Descriptor::createESDescriptor(IFBytesData &data)
{
    data.getInt16();
    const quint8 flags = quint8(data.getInt8());
    read = 3;
    if (flags & 0x80) {
        data.getBytes(2);
        read += 2;
    }
    if (flags & 0x40) {
        const quint8 urlLength = quint8(data.getInt8());
        data.getBytes(urlLength);
        read += urlLength + 1;
    }
    if (flags & 0x20) {
        data.getBytes(2);
        read += 2;
    }
    // Ends because a successful child adds at least 2 to read, its tag and one length byte, and a
    // failed one breaks out.
    while (read < size) {
        if (!addChild(data))
            break;
    }
}

void MP4Descriptor::createDecoderConfigDescriptor(IFBytesData &data)
{
    data.getInt8();   // object type
    data.getInt8();   // stream type
    data.getInt16();  // buffer size, high 16 bits
    data.getInt8();   // buffer size, low 8 bits
    data.getInt32();  // maximum bit rate
    data.getInt32();  // average bit rate
    read = 13;
    if (read < size)
        addChild(data);
}

void MP4Descriptor::createDecSpecificInfoDescriptor(IFBytesData &data)
{
    // Must be taken before getBytes moves the position past the data.
    decSpecificDataOffset = qint64(data.position());
    dsID = data.getBytes(quint64(size));
    read = size;
}
