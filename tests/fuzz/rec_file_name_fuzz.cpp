// The recording-name parser: a path, name or "file:" URL as the list and the window hand it over.

#include "FuzzSupport.h"
#include "RecFileManager.h"
#include "RecFileNameTime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // With the size given, zero bytes stay in the text, and invalid UTF-8 turns into replacement
    // characters, so any input makes a location to parse.
    const QString location = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    RecFileManager manager;
    const RecFileUnitPtr unit = manager.ParserFileName(location);
    fuzz::check(unit != nullptr, "no unit");
    fuzz::check(unit->channelCount() == 1 || unit->channelCount() == 2, "a channel count other than 1 or 2");
    fuzz::check(unit->recTypeNumber() >= -1 && unit->recTypeNumber() <= 2, "an unknown mode number");

    // The same text is tried under both hour styles, since an hour may be valid in one and not in
    // the other.
    for (const RecFileHourStyle style : {RecFileHourStyle::zeroToTwentyThree, RecFileHourStyle::oneToTwentyFour}) {
        const QDateTime time = recFileStartTime(location, style);
        // The check goes one way: a long text without a time passes, a short one with a time
        // fails.
        if (time.isValid())
            fuzz::check(location.size() >= kRecFileTimeLength, "a time from a text too short to hold one");
    }
    return 0;
}
