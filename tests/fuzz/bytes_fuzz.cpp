// The byte cursor, driven by a program of reads, skips, resets and windows taken from the input
// and checked against a plain model of what each step must do: read the right bytes and move, or
// throw BytesOutOfRange and stay where it was.

#include "FuzzSupport.h"
#include "IFBytesData.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Where the cursor should be, as absolute offsets into the whole buffer. A window changes start
// and end but not the origin, so a position can be used directly as an index into the buffer.
struct Model {
    quint64 start = 0;
    quint64 end = 0;
    quint64 position = 0;

    // Position is compared with end first, so the subtraction cannot wrap, and position + count is
    // never formed because count may be close to 2^64. With position 5 and end 8, a count of 3
    // fits and 4 does not; at position 9 not even 0 fits. Start is left out on purpose of the
    // rule: after a skip back before a window, reads there are expected to work.
    bool fits(quint64 count) const { return position <= end && count <= end - position; }
};

// The caller must keep at + width within the buffer. The uchar cast matters where char is signed:
// a byte of 0x80 or more would otherwise sign-extend and set all the higher bits. Bytes 01 02 give
// 0x0102, or 258.
quint64 bigEndian(const QByteArray &buffer, quint64 at, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | uchar(buffer[int(at) + i]);
    return value;
}

// Runs one step; returns false when the read threw.
template<typename Step>
bool attempt(IFBytesData &cursor, Model &model, quint64 count, Step step)
{
    const bool fits = model.fits(count);
    try {
        // The step reads and compares the value itself. Only BytesOutOfRange is caught below, so
        // another exception type leaves the harness and ends the run as a finding.
        step();
    } catch (const BytesOutOfRange &) {
        fuzz::check(!fits, "a read that fits threw");
        fuzz::check(cursor.position() == model.position, "a read that threw moved the position");
        return false;
    }
    fuzz::check(fits, "a read past the end did not throw");
    // The model moves only after the step has returned, so a throwing read leaves both positions
    // at their old value.
    model.position += count;
    fuzz::check(cursor.position() == model.position, "a read moved the position by the wrong amount");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // FuzzedDataProvider takes integers from the end of the input and byte runs from its front, so
    // the content is the input's beginning and the step choices come from its tail. Fewer bytes
    // than asked for may be left, which is why the model takes its end from the buffer's real
    // size.
    const std::vector<char> content = input.ConsumeBytes<char>(input.ConsumeIntegralInRange<size_t>(0, 300));
    const QByteArray buffer(content.data(), int(content.size()));

    IFBytesData cursor(buffer);
    Model model{0, quint64(buffer.size()), 0};

    // Past a few dozen steps a program only repeats failing reads, each an exception.
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        // Kept from before the step, since the cursor has already moved on when the value is
        // compared.
        const quint64 at = model.position;
        switch (input.ConsumeIntegralInRange(0, 10)) {
        case 0:
            attempt(cursor, model, 8, [&] {
                const qint64 v = cursor.getInt64();
                fuzz::check(quint64(v) == bigEndian(buffer, at, 8), "getInt64 read the wrong value");
            });
            break;
        case 1:
            attempt(cursor, model, 4, [&] {
                const qint32 v = cursor.getInt32();
                // The cast to the unsigned type of the same width comes before widening. Four FF
                // bytes read as -1 become 4294967295, which matches the model; widening -1
                // directly would give 2^64 - 1.
                fuzz::check(quint32(v) == bigEndian(buffer, at, 4), "getInt32 read the wrong value");
            });
            break;
        case 2:
            attempt(cursor, model, 2, [&] {
                const qint16 v = cursor.getInt16();
                fuzz::check(quint16(v) == bigEndian(buffer, at, 2), "getInt16 read the wrong value");
            });
            break;
        case 3:
            attempt(cursor, model, 1, [&] {
                const qint8 v = cursor.getInt8();
                fuzz::check(quint8(v) == bigEndian(buffer, at, 1), "getInt8 read the wrong value");
            });
            break;
        case 4: {
            // One branch gives small counts that often fit, the other any 64-bit count, to reach
            // overflow in the bounds arithmetic.
            const quint64 n = input.ConsumeBool() ? input.ConsumeIntegralInRange<quint64>(0, 40)
                                                  : input.ConsumeIntegral<quint64>();
            attempt(cursor, model, n, [&] {
                // A result without text is accepted, but attempt still expects the position to
                // move by n.
                const std::optional<QString> text = cursor.getString(n);
                if (text)
                    fuzz::check(quint64(text->toUtf8().size()) <= n, "a text longer than its bytes");
            });
            break;
        }
        case 5: {
            const quint64 n = input.ConsumeBool() ? input.ConsumeIntegralInRange<quint64>(0, 40)
                                                  : input.ConsumeIntegral<quint64>();
            attempt(cursor, model, n, [&] {
                const QByteArray bytes = cursor.getBytes(n);
                fuzz::check(bytes == buffer.mid(int(at), int(n)), "getBytes read the wrong bytes");
            });
            break;
        }
        case 6: {
            // The copy is bounded by the whole buffer, not by a window, and never moves.
            const quint64 start = input.ConsumeIntegral<quint64>() % (quint64(buffer.size()) + 2);
            const quint64 count = input.ConsumeBool() ? input.ConsumeIntegralInRange<quint64>(0, 40)
                                                      : input.ConsumeIntegral<quint64>();
            const bool fits = start <= quint64(buffer.size()) && count <= quint64(buffer.size()) - start;
            char destination[48];
            try {
                // A copy that fits the buffer but not the 48-byte destination is left out, as it
                // would overrun the array. A count that does not fit is still passed on, because
                // the call must throw before it writes.
                if (fits && count > sizeof destination)
                    break;
                cursor.getBytes(destination, start, count);
                fuzz::check(fits, "a copy past the end did not throw");
                fuzz::check(std::memcmp(destination, buffer.constData() + start, count) == 0,
                            "getBytes copied the wrong bytes");
            } catch (const BytesOutOfRange &) {
                fuzz::check(!fits, "a copy that fits threw");
            }
            fuzz::check(cursor.position() == model.position, "a copy moved the position");
            break;
        }
        case 7: {
            const qint64 k = input.ConsumeBool() ? input.ConsumeIntegralInRange<qint64>(-16, 16)
                                                 : input.ConsumeIntegral<qint64>();
            cursor.skip(k);
            // The addition wraps modulo 2^64, as the cursor's must: -3 from position 10 gives 7,
            // and from position 2 gives 2^64 - 1. Skipping has no bounds check; a position past
            // the end only makes the next read throw.
            model.position += quint64(k);
            fuzz::check(cursor.position() == model.position, "skip moved to the wrong place");
            fuzz::check(cursor.remaining() == (model.position < model.end ? model.end - model.position : 0),
                        "remaining disagrees with the position");
            break;
        }
        case 8:
            cursor.reset();
            // After a window has replaced the cursor, this is the window's start and not the
            // buffer's.
            model.position = model.start;
            fuzz::check(cursor.position() == model.start, "reset did not go back to the start");
            break;
        case 9: {
            const quint64 count = input.ConsumeBool() ? input.ConsumeIntegralInRange<quint64>(0, 64)
                                                      : input.ConsumeIntegral<quint64>();
            try {
                IFBytesData inner = cursor.window(count);
                fuzz::check(model.fits(count), "a window past the end did not throw");
                fuzz::check(inner.position() == at && inner.end() == at + count, "a window in the wrong place");
                // Later steps run inside the window, and no step returns to the outer cursor, so
                // end can only stay or shrink. From position 4 with end 20, window(6) leaves start
                // 4 and end 10.
                cursor = inner;
                model = Model{at, at + count, at};
            } catch (const BytesOutOfRange &) {
                fuzz::check(!model.fits(count), "a window that fits threw");
            }
            break;
        }
        default:
            fuzz::check(cursor.end() == model.end, "the end moved");
            // Length stays that of the whole buffer even inside a window, while end is the
            // window's.
            fuzz::check(cursor.length() == quint64(buffer.size()), "the length changed");
            break;
        }
    }
    return 0;
}
