#pragma once

#include <QtGlobal>

#include <optional>

class QIODevice;

// The header of one box, read by the one rule every box walk follows: a 32-bit size and a type,
// then a 64-bit size when the first is 1, then 16 bytes of user type for a uuid box. A size of 0
// runs to the end of what encloses the box (the file, or the parent box); any other size below
// the header's own length is malformed.
struct MP4BoxHeader {
    // Enough bytes for the longest header: size, type, large size and user type.
    static constexpr qint64 kMaxLength = 32;

    qint64 type = 0;
    // The declared size, header included; it may claim more than there is (a cut file).
    qint64 size = 0;
    // The header's own length: 8, 16, 24 or 32 bytes.
    qint64 length = 0;

    // The header at the start of bytes (count of them readable); enclosing is what the enclosing
    // range has left from the box's start, and stands for a size of 0. None when the bytes end
    // inside the header or the size is below the header's length.
    static std::optional<MP4BoxHeader> read(const char *bytes, qint64 count, qint64 enclosing);

    // The header of the box at start of a device, reading only the header's own bytes.
    static std::optional<MP4BoxHeader> read(QIODevice &device, qint64 start, qint64 enclosing);

    bool fitsIn(qint64 enclosing) const { return size <= enclosing; }
};
