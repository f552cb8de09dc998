/*
 * Gathers a recording's damage and length by inspecting its files, and stamps them with size and
 * change time so that describe can reject stale facts.
 */
#include "RecordingFacts.h"

#include "Media.h"
#include "RecordingLength.h"

bool RecordingFacts::describe(const Media &media) const
{
    return bytes == media.bytes() && modified == media.modified();
}

RecordingFacts RecordingFacts::read(const Media &media)
{
    RecordingFacts facts;
    facts.bytes = media.bytes();
    facts.modified = media.modified();
    // Other locations keep the defaults, stamp aside.
    if (!media.url().isLocalFile())
        return facts;
    const QString path = media.url().toLocalFile();
    facts.front = MP4Damage::inspect(path);
    if (!media.rearPath().isEmpty())
        facts.rear = MP4Damage::inspect(media.rearPath());
    facts.seconds = recordingSeconds(path);
    return facts;
}
