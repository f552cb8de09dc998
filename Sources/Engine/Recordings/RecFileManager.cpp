/*
 * Builds the catalogue of recordings from file names alone, without opening the recordings.
 * LoadFile() walks the folders through ListUpFiles(), turns each path into a unit with
 * ParserFileName() and hands the units to sortRecFile(). Two lists are kept: the full one in the
 * order found, and the sorted one, which is replaced at each sort. rearrangeList() filters the
 * full list by type and sorts the result, so a unit hidden by one call can come back with the
 * next.
 */
#include "RecFileManager.h"

#include "RecFileNameTime.h"
#include "RepairedName.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCatalogue, "tandem.catalogue")

namespace {

// Zero-based positions in the name: the time fills 0 to 21, the channel letter is at 23 and the
// mode letter at 25, as in 2024-03-05-14h-07m-09s-F-n.
constexpr int kChannelAt = 23;
constexpr int kModeAt = 25;
constexpr int kShortestReadableName = kModeAt + 1;

// The last path component, ignoring trailing slashes, as a path or URL text gives it.
QString lastPathComponent(const QString &location)
{
    // "/media/card/" gives "card". The loop stops at one character, so "/" alone gives an empty
    // name.
    int end = location.size();
    while (end > 1 && location[end - 1] == QLatin1Char('/'))
        --end;
    const int slash = location.lastIndexOf(QLatin1Char('/'), end - 1);
    return location.mid(slash + 1, end - slash - 1);
}

QString textOrNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

}  // namespace

RecFileManager::RecFileManager() = default;

RecFileUnitPtr RecFileManager::ParserFileName(const QString &location)
{
    auto unit = std::make_shared<RecFileUnit>();
    const QString name = lastPathComponent(location);
    const QString filePath = QUrl::fromPercentEncoding(location.toUtf8());
    unit->setFilePath(filePath);
    unit->setFileName(name);
    // One channel is assumed until a rear file is found on disk below.
    unit->setChannelCount(1);

    // The positions of the scheme only mean something in a name long enough to hold them all.
    if (name.size() >= kShortestReadableName) {
        unit->setRecTime(recFileStartTime(name, RecFileHourStyle::oneToTwentyFour));

        // The rear partner differs only in the channel letter of the name, which is always the
        // last component, so look for the (decoded) name from the end of the decoded path.
        const QString decodedName = QUrl::fromPercentEncoding(name.toUtf8());
        const int nameAt = filePath.lastIndexOf(decodedName);
        // Both spellings must have the F in place: a percent escape before it would shift the
        // decoded letters, and the replacement below would then hit the wrong character.
        if (name[kChannelAt] == QLatin1Char('F') && nameAt >= 0 && decodedName.size() > kChannelAt
            && decodedName[kChannelAt] == QLatin1Char('F')) {
            QString rear = filePath;
            rear[nameAt + kChannelAt] = QLatin1Char('R');
            rear.remove(QStringLiteral("file://"));
            // A channel repaired alone pairs with its partner's original, and a partner that
            // was repaired pairs by its playable copy.
            const QString original = originalOfRepairedCopy(rear);
            if (original.isEmpty() && QFileInfo::exists(repairedCopyPath(rear)))
                rear = repairedCopyPath(rear);
            else if (!original.isEmpty() && !QFileInfo::exists(rear))
                rear = original;
            // Checked last, whichever name was chosen above, so a second channel is announced only
            // for a file that exists.
            if (QFileInfo::exists(rear)) {
                unit->setSubfilePath(rear);
                unit->setChannelCount(2);
            }
        }

        static const struct { QChar letter; const char *type; } modes[] = {
            {QLatin1Char('n'), "REC"}, {QLatin1Char('m'), "MOT"}, {QLatin1Char('e'), "EVT"}};
        // The index becomes the type number that rearrangeList() looks up in its flags: n is 0, m
        // is 1 and e is 2. For another letter neither type field is set.
        for (int i = 0; i < 3; ++i) {
            if (name[kModeAt] == modes[i].letter) {
                unit->setRecType(QString::fromLatin1(modes[i].type));
                unit->setRecTypeNumber(i);
                break;
            }
        }
    }

    const QDateTime recTime = unit->recTime();
    qCInfo(lcCatalogue, "--------------------------");
    qCInfo(lcCatalogue, "Full path = %s", qUtf8Printable(unit->filePath()));
    qCInfo(lcCatalogue, "File Name = %s", qUtf8Printable(unit->fileName()));
    // The time is converted to a fixed offset first so that the ISO text shows its offset from
    // UTC, which plain local time would omit.
    qCInfo(lcCatalogue, "File Type = %s, ChannelCount = %d and Date = %s",
           qUtf8Printable(textOrNull(unit->recType())), int(unit->channelCount()),
           qUtf8Printable(recTime.isValid() ? recTime.toOffsetFromUtc(recTime.offsetFromUtc()).toString(Qt::ISODate)
                                            : QStringLiteral("(null)")));
    return unit;
}

void RecFileManager::ListUpFiles(QStringList &output, const QString &filePath, int depth)
{
    // Each level passes depth - 1, files included. Starting at 2, folder/a.avi is seen at 1 and
    // folder/sub/a.avi at 0, while anything deeper arrives at -1 and is dropped.
    if (depth < 0)
        return;
    const QFileInfo info(filePath);
    if (!info.exists())
        return;
    if (info.isDir()) {
        const QStringList entries = QDir(filePath).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &entry : entries)
            ListUpFiles(output, filePath + QLatin1Char('/') + entry, depth - 1);
        return;
    }
    const QString name = lastPathComponent(filePath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // FAT cards usually spell extensions in capitals.
    if (dot >= 0 && QStringView(name).mid(dot + 1).compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0)
        output.append(filePath);
}

bool RecFileManager::LoadFile(const QList<QUrl> &folderUrls)
{
    QStringList found;
    for (const QUrl &url : folderUrls)
        ListUpFiles(found, url.isLocalFile() ? url.toLocalFile() : url.path(), 2);
    if (found.isEmpty()) {
        // Sorting an empty list empties the sorted list, so no earlier result is shown for folders
        // without recordings.
        sortRecFile({}, _sortDirection);
        return false;
    }
    arrayRecFiles.clear();
    for (const QString &path : found)
        arrayRecFiles.append(ParserFileName(path));
    sortRecFile(arrayRecFiles, _sortDirection);
    return true;
}

QList<RecFileUnitPtr> RecFileManager::sortRecFile(const QList<RecFileUnitPtr> &files, bool ascending)
{
    struct Keyed {
        QDateTime time;
        RecFileUnitPtr unit;
    };
    // Start times are fetched once per unit here rather than at each comparison. A null unit gets
    // an invalid time and so sorts with the undated ones.
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(files.size()));
    for (const RecFileUnitPtr &unit : files)
        keyed.push_back({unit ? unit->recTime() : QDateTime(), unit});
    // Units without a start time go last in either direction; equal times keep their order.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const Keyed &a, const Keyed &b) {
        // True only when a alone has a time. Two undated units compare as equal, which keeps the
        // strict ordering that std::stable_sort requires.
        if (!a.time.isValid() || !b.time.isValid())
            return a.time.isValid() && !b.time.isValid();
        // Descending order swaps the operands; reversing the sorted list instead would also
        // reverse units with equal times.
        return ascending ? a.time < b.time : b.time < a.time;
    });
    QList<RecFileUnitPtr> sorted;
    sorted.reserve(int(keyed.size()));
    for (const Keyed &k : keyed)
        sorted.append(k.unit);
    arraySortedRecFiles = sorted;
    return sorted;
}

void RecFileManager::rearrangeList(const uint8_t flags[3])
{
    QList<RecFileUnitPtr> kept;
    for (const RecFileUnitPtr &unit : std::as_const(arrayRecFiles)) {
        const int32_t number = unit->recTypeNumber();
        // The range check must come first, since a number outside 0 to 2 would read past the three
        // flags. Such units are left out whatever the flags say.
        if (number >= 0 && number < 3 && flags[number] == 1)
            kept.append(unit);
    }
    sortRecFile(kept, _sortDirection);
}
