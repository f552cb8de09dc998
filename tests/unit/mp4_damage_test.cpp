// What the catalogue reads from a recording's boxes to tell a damaged one: files built here, box by
// box, as a camera leaves them after losing power.

#include "MP4Damage.h"
#include "Mp4Fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mp4fixture;

namespace {

// A moov whose one video track indexes `samples` samples of 100 bytes from offset `at`, one chunk.
QByteArray moov(quint32 at, int samples)
{
    QByteArray sizes;
    for (int i = 0; i < samples; ++i)
        sizes += be32(100);
    // The leading zero is the common sample size of the stsz. Zero means the sizes come from the
    // table that follows, one entry for each sample.
    const QByteArray stszBox = fullBox("stsz", be32(0) + be32(quint32(samples)) + sizes);
    // One stsc run and one chunk offset put the samples back to back, so moov(media, 10) claims
    // the 1000 bytes that start at media.
    return box("moov", {trak("vide", 15360, stsd0() + stts({{quint32(samples), 512}}) + stsc({{1, quint32(samples)}})
                                            + stszBox + stco({at}))});
}

MP4Damage inspect(QByteArray file)
{
    // The buffer reads through a pointer to file, so the bytes must stay alive until the
    // inspection returns; taking file by value gives this function its own copy to point at.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    return MP4Damage::inspect(buffer);
}

}  // namespace

TEST(MP4Damage, TellsWhatAPowerLossLeaves)
{
    const QByteArray head = ftyp();
    // Chunk offsets count from the start of the file, not of the mdat, so the first sample lies
    // past the ftyp and the 8 bytes of the mdat's header.
    const quint32 media = quint32(head.size() + 8);
    const QByteArray whole = head + mdat(1000) + moov(media, 10);
    const QByteArray fragment = box("moof", {fullBox("mfhd", be32(1))});
    struct Case {
        const char *what;
        QByteArray file;
        MP4Damage::Kind kind;
    };
    // The indexed cases turn on the sample count times 100 bytes: 10 samples cover mdat(1000),
    // while 40 claim 4000 bytes from media and run off the file.
    const Case cases[] = {
        {"whole", whole, MP4Damage::Kind::none},
        {"empty", QByteArray(), MP4Damage::Kind::empty},
        {"an AVI file", QByteArray("RIFF....AVI LIST"), MP4Damage::Kind::none},
        {"a text file", QByteArray("Shopping list:\n- milk\n- bread\n").repeated(20), MP4Damage::Kind::notRecording},
        {"a JPEG picture", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(500, '\0'),
         MP4Damage::Kind::notRecording},
        {"four bytes", QByteArray("abcd"), MP4Damage::Kind::notRecording},
        {"a box header of an unknown kind", be32(16) + QByteArray("abcd") + QByteArray(8, '\0'),
         MP4Damage::Kind::notRecording},
        {"media data before its type box", mdat(1000) + head, MP4Damage::Kind::none},
        {"mdat, no moov", head + mdat(1000), MP4Damage::Kind::noIndex},
        {"mdat cut, its size promising more", (head + mdat(1000)).left(500), MP4Damage::Kind::noIndex},
        {"mdat of size 0 running to the end", head + be32(0) + QByteArray("mdat") + QByteArray(900, 'x'),
         MP4Damage::Kind::noIndex},
        {"moov indexing a tenth of mdat", head + mdat(100000) + moov(media, 10), MP4Damage::Kind::partialIndex},
        {"moov indexing past the file's end", head + mdat(1000) + moov(media, 40), MP4Damage::Kind::partialIndex},
        {"fragments whole", head + box("moov", {}) + fragment + mdat(50) + fragment + mdat(50),
         MP4Damage::Kind::none},
        {"last fragment cut", (head + box("moov", {}) + fragment + mdat(50) + fragment + mdat(50)).chopped(10),
         MP4Damage::Kind::cutFragment},
        {"ftyp alone", head, MP4Damage::Kind::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inspect(c.file).kind, c.kind) << c.what;
}

TEST(MP4Damage, ACutFragmentKeepsEveryCompleteOne)
{
    const QByteArray head = ftyp() + box("moov", {});
    // Unlike in the test above, a fragment here is the moof together with its mdat, so each
    // complete one moves the expected end by fragment.size().
    const QByteArray fragment = box("moof", {fullBox("mfhd", be32(1))}) + mdat(50);
    struct Case {
        const char *what;
        QByteArray file;
        qint64 keep;
    };
    // keep is an offset from the start of the file. When the only fragment is cut, it falls back
    // to head.size(), the point right after the moov.
    const Case cases[] = {
        {"cut in the second fragment's mdat", (head + fragment + fragment).chopped(10), head.size() + fragment.size()},
        {"cut in the first fragment", (head + fragment).chopped(10), head.size()},
        {"cut after a moof", head + fragment + fragment.left(20), head.size() + fragment.size()},
    };
    for (const Case &c : cases) {
        const MP4Damage damage = inspect(c.file);
        EXPECT_EQ(damage.kind, MP4Damage::Kind::cutFragment) << c.what;
        EXPECT_EQ(damage.completeFragmentsEnd, c.keep) << c.what;
    }
}

// A named pipe under a recording's name is no recording, and telling so opens nothing: an open
// would wait for a writer for ever (on the window's thread when the recording is chosen).
TEST(MP4Damage, ANamedPipeIsNoRecordingAndIsNotOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name is that of an ordinary recording, so only the kind of file system entry can give
    // the pipe away.
    const QString pipe = dir.filePath("2018-03-01-09h-05m-30s_F_normal.mp4");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The inspection runs on its own thread so that a blocking open can be timed. Without
    // std::launch::async the call could be deferred, and wait_for would then never report ready.
    auto inspected = std::async(std::launch::async, [&] { return MP4Damage::inspect(pipe); });
    if (inspected.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Lets the waiting open through, so the test ends.
        const int writer = open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (writer >= 0)
            close(writer);
        // FAIL returns from the test, and the destructor of a future made by std::async waits for
        // its task. The pipe must therefore have had its writer before this point, or the return
        // itself would hang.
        FAIL() << "inspecting the pipe waits for a writer";
    }
    EXPECT_EQ(inspected.get().kind, MP4Damage::Kind::notRecording);
    EXPECT_EQ(MP4Damage::inspect(dir.filePath("missing.mp4")).kind, MP4Damage::Kind::none) << "a missing file is left to the open";
}
