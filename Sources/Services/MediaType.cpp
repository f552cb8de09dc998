/*
 * Ties each recording mode to its stored name, the word that marks it in file names and the key of
 * its label, all from one table. Lookups by mode index the table; lookups by text search it from
 * the top and give nullopt when no row fits.
 */
#include "MediaType.h"

#include <QtGlobal>

namespace {

struct ModeRow {
    MediaType type;
    const char *name;
    const char *word;
    const char *labelKey;
};

// Also the order in which a file name is tested for the words.
constexpr ModeRow kModes[] = {
    {MediaType::all, "all", "", ""},
    {MediaType::always, "always", "normal", QT_TRANSLATE_NOOP("Media", "List Mode infinite")},
    {MediaType::event, "event", "event", QT_TRANSLATE_NOOP("Media", "List Mode event")},
    {MediaType::parking, "parking", "motion", QT_TRANSLATE_NOOP("Media", "List Mode pevent")},
    {MediaType::parkingEvent, "parkingEvent", "parking", QT_TRANSLATE_NOOP("Media", "List Mode motion")},
    {MediaType::manual, "manual", "manual", QT_TRANSLATE_NOOP("Media", "List Btn manual")},
};

const ModeRow &rowOf(MediaType type)
{
    // The mode's value is the index, unchecked, so the rows must stay in the order of the enum's
    // values.
    return kModes[int(type)];
}

}  // namespace

QString mediaTypeWord(MediaType type)
{
    return QString::fromLatin1(rowOf(type).word);
}

const char *mediaTypeLabelKey(MediaType type)
{
    return rowOf(type).labelKey;
}

QString mediaTypeName(MediaType type)
{
    return QString::fromLatin1(rowOf(type).name);
}

std::optional<MediaType> mediaTypeFromName(const QString &name)
{
    for (const ModeRow &row : kModes) {
        if (name == QLatin1String(row.name))
            return row.type;
    }
    return std::nullopt;
}

std::optional<MediaType> mediaTypeOfFileName(const QString &fileName)
{
    for (const ModeRow &row : kModes) {
        // The first row that fits wins, and case counts: a name holding both "event" and "parking"
        // is an event, as that row comes first.
        if (row.type != MediaType::all && fileName.contains(QLatin1String(row.word)))
            return row.type;
    }
    return std::nullopt;
}
