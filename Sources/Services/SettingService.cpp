/*
 * Loads the camera's settings text into an editable list of entries and writes it back to the same
 * card. load keeps the list, the card it came from and the file's exact bytes together; saveToCard
 * compares the last two with what is mounted now before it replaces anything. save only picks the
 * card and leaves the checks to saveToCard. A load therefore has to succeed before a save can, and
 * the edits made in between go through the public list.
 */
#include "SettingService.h"

#include "VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextCodec>

#include <cstdio>

Q_LOGGING_CATEGORY(lcSettings, "tandem.settings")

namespace {

bool isLineBreak(QChar c)
{
    // A CR LF pair counts as two breaks; the empty line between them has no equals sign and is
    // dropped by parse.
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar c)
{
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedPiece(const QString &piece)
{
    int begin = 0;
    int end = piece.size();
    while (begin < end && isHorizontalSpace(piece[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(piece[end - 1]))
        --end;
    return piece.mid(begin, end - begin);
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a multi-byte character cut off at the end of the file, which does not
    // count as invalid.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

QString normalisedPath(const QString &path)
{
    // Makes differently written paths comparable as text: "/media/cam/" and "/media/cam/./" both
    // become "/media/cam". Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The card a settings file lies on, or an empty text when the path is not a card's settings file.
QString cardOfSettingsFile(const QString &path)
{
    const QString file = normalisedPath(path);
    const QString suffix = QString::fromLatin1(SettingService::kSettingsFile);
    if (!file.endsWith(suffix))
        return {};
    // "/media/cam/Parameter/config.txt" leaves "/media/cam"; a settings file directly under the
    // root leaves nothing, which stands for "/".
    const QString card = file.chopped(suffix.size());
    return card.isEmpty() ? QStringLiteral("/") : card;
}

QString describe(const QList<SettingEntry> &entries)
{
    QStringList parts;
    for (const SettingEntry &entry : entries)
        parts << QStringLiteral("\"%1\": \"%2\"").arg(entry.key, entry.value);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

}  // namespace

SettingService &SettingService::shared()
{
    // Both live for the whole run; the monitor is never destroyed so that its notifier does not
    // outlive the application object at exit.
    static const VolumeMonitor *volumes = VolumeMonitor::fromEnvironment().release();
    static SettingService instance(volumes);
    return instance;
}

SettingService::SettingService(const VolumeMonitor *volumes) : _volumes(volumes)
{
}

QList<SettingEntry> SettingService::parse(const QString &text)
{
    QList<SettingEntry> entries;
    auto takeLine = [&entries](const QString &line) {
        // The key is what precedes the first equals sign and the value what follows the last.
        // "volume = 5" gives "volume" and "5", "volume=" keeps an empty value, and "=5" is dropped
        // for its empty key.
        const QStringList pieces = line.split(QLatin1Char('='));
        if (pieces.size() < 2)
            return;
        const QString key = trimmedPiece(pieces.first());
        if (key.isEmpty())
            return;
        entries.append({key, trimmedPiece(pieces.last())});
    };
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            takeLine(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last line may lack a line break; if the text ends with one, this piece is empty and
    // ignored.
    takeLine(text.mid(start));
    return entries;
}

QByteArray SettingService::format(const QList<SettingEntry> &entries)
{
    QString text;
    for (const SettingEntry &entry : entries)
        text += entry.key + QLatin1Char('=') + entry.value + QLatin1Char('\n');
    return text.toUtf8();
}

bool SettingService::load(const QString &path)
{
    // Only the name is checked, so a config.txt outside a card's Parameter folder loads too, but
    // with an empty card, and save then refuses it.
    if (!path.endsWith(QLatin1String("config.txt")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSettings) << "cannot read" << path << file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a read error, so a partial file has to be caught
    // here.
    if (file.error() != QFileDevice::NoError)
        return false;
    const std::optional<QString> text = decodeUtf8(bytes);
    if (!text) {
        qCDebug(lcSettings) << path << "is not UTF-8 text";
        return false;
    }

    // Changed only after every check has passed, and all three together, so a failed load leaves
    // the earlier list still matching its card and bytes.
    propeties = parse(*text);
    _loadedCard = cardOfSettingsFile(path);
    _loadedBytes = bytes;

    qCInfo(lcSettings).noquote() << "Loaded config.txt :" << describe(propeties);
    return true;
}

bool SettingService::save()
{
    const QString card = cameraCard();
    if (card.isEmpty())
        return refuseSave(QStringLiteral("no camera card is mounted"));
    return saveToCard(card);
}

bool SettingService::saveToCard(const QString &cardPath)
{
    const QString card = normalisedPath(cardPath);
    // Keeps one camera's settings from being written to another's card after a swap.
    if (card != _loadedCard) {
        return refuseSave(QStringLiteral("the camera card %1 is not the card the settings were loaded from (%2)")
                              .arg(card, _loadedCard.isEmpty() ? QStringLiteral("none") : _loadedCard));
    }
    // An empty list would leave the camera without a single setting.
    if (propeties.isEmpty())
        return refuseSave(QStringLiteral("the settings list is empty"));

    const QString path = card + QLatin1String(kSettingsFile);
    QFile current(path);
    // Compares content rather than times, so any change made to the file by something else since
    // the load stops the save.
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != _loadedBytes)
        return refuseSave(QStringLiteral("%1 is missing or has changed since it was loaded").arg(path));
    current.close();

    const QByteArray bytes = format(propeties);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of these steps leaves the old settings in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return refuseSave(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // The file now holds these bytes; without this the next save would take our own write for a
    // foreign change.
    _loadedBytes = bytes;
    _saveError.clear();
    qCInfo(lcSettings) << "saved" << path;
    return true;
}

bool SettingService::refuseSave(const QString &reason)
{
    _saveError = reason;
    qCWarning(lcSettings).noquote() << "settings not saved:" << reason;
    return false;
}

QStringList SettingService::cameraCards() const
{
    QStringList cards;
    // Without a monitor no card is found and save refuses, while saveToCard still works because it
    // is given its card.
    if (!_volumes)
        return cards;
    for (const VolumeMonitor::Volume &volume : _volumes->mountedVolumes()) {
        if (volume.removable && QFileInfo::exists(volume.path + QLatin1String(kSettingsFile)))
            cards.append(volume.path);
    }
    return cards;
}

QString SettingService::cameraCard() const
{
    const QStringList cards = cameraCards();
    return cards.isEmpty() ? QString() : cards.last();
}

std::optional<qint64> SettingService::parseInteger(const QString &text)
{
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Empty text or a sign alone is not a number.
    if (i == text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        // Checked by hand because toLongLong would also accept surrounding white space.
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Only the range can fail now: 9223372036854775808 is one too many for 64 bits.
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> SettingService::intValue(const QString &key) const
{
    for (const SettingEntry &entry : propeties) {
        if (entry.key == key)
            return parseInteger(entry.value);
    }
    return std::nullopt;
}

void SettingService::updateValue(const QString &key, std::optional<qint64> value)
{
    if (!value)
        return;
    // Goes on past the first match so that duplicates of a key stay in agreement.
    for (SettingEntry &entry : propeties) {
        if (entry.key == key)
            entry.value = QString::number(*value);
    }
}
