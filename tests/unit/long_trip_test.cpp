#include "MediaFixtures.h"
#include "PlaybackService.h"
#include "PlaybackServiceFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

using fakes::spinUntil;

constexpr double kFrame = 1.0 / 30;
constexpr int kRecordings = 30;

// Recording `number` of a drive: one second of pictures whose counter starts at the number, a
// front with sound and, unless left out, a rear.
RecFileUnitPtr recording(const QString &folder, int number, bool withRear)
{
    const QString stem = QString("%1/2024-06-01-09h-%2m-00s").arg(folder).arg(number, 2, 10, QChar('0'));
    const QStringList pictures{"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=1"};
    const QString name = QFileInfo(stem).fileName();
    const QString front = media::make(name + "_F_long.mp4",
                                      pictures + media::beeps() + QStringList{"-t", "1"} + media::h264()
                                          + QStringList{"-c:a", "aac", "-b:a", "32k"});
    const QString rear = withRear ? media::make(name + "_R_long.mp4", pictures + media::h264()) : QString();
    // Each test gets its own copies, so one may remove them.
    auto copy = [&](const QString &from, const QString &suffix) {
        const QString to = stem + suffix;
        return QFile::copy(from, to) ? to : QString();
    };
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(copy(front, "_F_normal.mp4"));
    unit->setSubfilePath(withRear ? copy(rear, "_R_normal.mp4") : QString());
    unit->setRecTime(QDateTime(QDate(2024, 6, 1), QTime(9, number, 0)));
    return unit;
}

QUrl urlOf(const RecFileUnitPtr &unit)
{
    return QUrl::fromLocalFile(unit->filePath());
}

// Recordings open now: the process's file descriptors on an .mp4 file.
int openRecordings()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String(".mp4")))
            ++count;
    }
    return count;
}

// The memory in use: the heap's live bytes under the address sanitizer, whose quarantine keeps
// freed memory resident for a while, the resident set otherwise.
long residentKilobytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A drive of thirty one-second recordings, every fourth without a rear, one gone between the
// grouping and the opening and one gone once the trip plays: it plays through every cut with
// views that drop pictures while off, the window names the recording whose pictures show, the
// rear view shows the first rear pictures after a recording without one, and the decoders of
// the recordings played are closed as playback goes on.
TEST(LongTrip, PlaysThroughThirtyCutsWithDecodersAndMemoryFlat)
{
    fakes::application();
    ASSERT_TRUE(fakes::silenceSound());
    QTemporaryDir folder;
    std::vector<RecFileUnitPtr> units;
    QList<QUrl> urls;
    for (int i = 0; i < kRecordings; ++i) {
        units.push_back(recording(folder.path(), i, i % 4 != 2));
        ASSERT_FALSE(units.back()->filePath().isEmpty()) << i;
        urls.push_back(urlOf(units.back()));
    }
    constexpr int kGoneBeforeOpening = 7;
    constexpr int kGoneWhilePlaying = 20;

    fakes::Window window;
    window.withGraph = false;
    PlaybackService playback(&window);
    ASSERT_TRUE(QFile::remove(units[kGoneBeforeOpening]->filePath()));
    playback.openTripWithUrls(urls, 0);
    playback.playAndPause();
    playback.waitUntilIdle();
    ASSERT_TRUE(QFile::remove(units[kGoneWhilePlaying]->filePath()));

    PlaybackManager *manager = playback.getplaybackManager();
    const std::vector<RecFileUnitPtr> parts = manager->partUnits();
    const std::vector<double> starts = manager->partStarts();
    ASSERT_EQ(parts.size(), size_t(kRecordings - 1)) << "the recording gone before opening is left out";
    ASSERT_EQ(starts.size(), parts.size());
    EXPECT_FALSE(playback.isCurentFileWithUrl(urls[kGoneBeforeOpening]));
    EXPECT_FALSE(playback.startOfRecording(urls[kGoneBeforeOpening]));
    EXPECT_NEAR(*playback.startOfRecording(urls[kGoneBeforeOpening + 1]), kGoneBeforeOpening, 0.01);

    // Samples while it plays: the front picture drawn last, the recording the window names, the
    // open recordings and the memory at each cut.
    int wrongNames = 0;
    int namesChecked = 0;
    std::vector<int> recordingsOpen;
    std::vector<long> memory;
    int lastPart = -1;
    const bool ended = spinUntil(
        [&] {
            const std::vector<double> times = window.front.drawnTimes();
            if (!times.empty()) {
                const double shown = times.back();
                const int part = manager->partAt(shown);
                const double into = shown - starts[part];
                // Well inside a recording, the window names the one whose pictures show.
                const RecFileUnitPtr named = playback.playingFileUnit();
                if (into > 0.25 && into < 0.75 && manager->partAt(manager->getPosition()) == part) {
                    ++namesChecked;
                    if (named != parts[part]) {
                        ++wrongNames;
                        std::fprintf(stderr, "at %.3f s (recording %d) the window names %s\n", shown, part,
                                     named ? qPrintable(named->filePath()) : "nothing");
                    }
                }
                if (part != lastPart && into > 0.5) {
                    lastPart = part;
                    recordingsOpen.push_back(openRecordings());
                    memory.push_back(residentKilobytes());
                }
            }
            return window.ends > 0;
        },
        120000);
    ASSERT_TRUE(ended) << "the trip plays to its end";

    EXPECT_EQ(wrongNames, 0) << "of " << namesChecked;
    EXPECT_GT(namesChecked, kRecordings);
    std::fprintf(stderr, "open recordings and kB in use at each cut:");
    for (size_t i = 0; i < recordingsOpen.size(); ++i)
        std::fprintf(stderr, " %d/%ld", recordingsOpen[i], memory[i]);
    std::fprintf(stderr, "\n");
    ASSERT_GT(recordingsOpen.size(), size_t(20));
    // After the first cuts: the part that plays, the next one and at most one still closing.
    const int settled = recordingsOpen[5];
    for (size_t i = 5; i < recordingsOpen.size(); ++i)
        EXPECT_LE(recordingsOpen[i], std::max(settled, 6)) << "cut " << i;
    EXPECT_LT(memory.back() - memory[5], 60 * 1024) << "kB more after " << recordingsOpen.size() << " cuts";

    // Every picture of every recording that plays, in its channel; the rear from the first
    // pictures of a recording that follows one without a rear.
    const std::vector<double> front = window.front.drawnTimes();
    const std::vector<double> rear = window.rear.drawnTimes();
    for (size_t part = 0; part < parts.size(); ++part) {
        const bool gone = PlaybackService::unitHasUrl(*parts[part], urls[kGoneWhilePlaying]);
        const auto inPart = [&](const std::vector<double> &times, double from, double to) {
            return std::count_if(times.begin(), times.end(), [&](double t) {
                return t >= starts[part] + from - 1e-6 && t < starts[part] + to - 1e-6;
            });
        };
        if (gone) {
            EXPECT_EQ(inPart(front, 0, 1), 0) << "recording " << part << " is gone";
            continue;
        }
        EXPECT_GT(inPart(front, 0, 1), 15) << "front of recording " << part;
        const bool hasRear = parts[part]->channelCount() > 1;
        if (!hasRear) {
            EXPECT_EQ(inPart(rear, 0.1, 1), 0) << "the rear view is off for recording " << part;
            continue;
        }
        EXPECT_GT(inPart(rear, 0, 1), 15) << "rear of recording " << part;
        if (part > 0 && parts[part - 1]->channelCount() == 1) {
            EXPECT_GT(inPart(rear, 0, 4 * kFrame), 0)
                << "the first rear pictures of recording " << part << " after one without a rear";
        }
    }
    EXPECT_EQ(window.front.unclaimedCount(), 0);
    EXPECT_EQ(window.rear.unclaimedCount(), 0);
    playback.stopWithIsForce(true);
    playback.waitUntilIdle();
    EXPECT_EQ(openRecordings(), 0);
}

}  // namespace
