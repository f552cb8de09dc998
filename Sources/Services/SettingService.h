#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class VolumeMonitor;

struct SettingEntry {
    QString key;
    QString value;

    friend bool operator==(const SettingEntry &, const SettingEntry &) = default;
};

// The camera's settings file on its memory card, held as the ordered list of its entries, and the
// rule that tells which mounted volume is the camera card.
class SettingService
{
public:
    static constexpr const char *kSettingsFile = "/Parameter/config.txt";

    // The one instance the application uses; its volumes come from VolumeMonitor::fromEnvironment.
    static SettingService &shared();

    // The monitor is not owned and must outlive the service.
    explicit SettingService(const VolumeMonitor *volumes);

    // The entries of the last settings file loaded, in file order.
    QList<SettingEntry> propeties;

    // Replaces the list with the entries of the file at path. Returns false, leaving the list as
    // it was, when the path does not end in "config.txt" or the file is unreadable or not UTF-8.
    bool load(const QString &path);

    // Writes the list to the camera card's settings file. Nothing is written, and false returned,
    // when there is no card, when the card is not the one whose file the list came from, when
    // that file has changed since, or when the list is empty.
    bool save();

    // The same as save, to a card the caller names instead of the one the card rule finds.
    bool saveToCard(const QString &cardPath);

    // Every mounted volume that qualifies as the camera card, in the system's order.
    QStringList cameraCards() const;
    // The last of them, or an empty text when there is none.
    QString cameraCard() const;

    const VolumeMonitor *volumes() const { return _volumes; }

    // Why the last save wrote nothing, in one line; empty after a save that wrote.
    QString saveError() const { return _saveError; }

    // The first entry's value for key as a decimal integer: optional sign, digits only, 64-bit.
    std::optional<qint64> intValue(const QString &key) const;
    // Gives every entry with key the integer's decimal text; a key not in the list is not added.
    void updateValue(const QString &key, std::optional<qint64> value);

    static std::optional<qint64> parseInteger(const QString &text);
    static QList<SettingEntry> parse(const QString &text);
    static QByteArray format(const QList<SettingEntry> &entries);

private:
    bool refuseSave(const QString &reason);

    const VolumeMonitor *_volumes;
    // The card whose file the list holds, and that file as it was read, so that save can tell
    // a swapped card or a changed file from the one the user edited.
    QString _loadedCard;
    QByteArray _loadedBytes;
    QString _saveError;
};
