#pragma once

#include "MP4Damage.h"

class Media;

// What the recordings table tells of a recording beyond its name: what is wrong with each of its
// files and how long it runs. Finding out opens and reads the files, so the window has it done
// off its thread, once per file as it was found (its size and last change).
struct RecordingFacts {
    MP4Damage front;
    MP4Damage rear;
    double seconds = 0;  // 0 when the files cannot tell
    qint64 bytes = -1;     // the front file's size and last change when they were read
    qint64 modified = -1;

    bool damaged() const { return front.damaged() || rear.damaged(); }
    // Whether these facts were read from the media's files as the list found them.
    bool describe(const Media &media) const;

    // Reads the facts of a recording's files. Any thread.
    static RecordingFacts read(const Media &media);
};
