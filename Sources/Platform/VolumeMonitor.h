#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

// The mounted volumes as the user sees them, read from a mount table in mountinfo format, and
// notifications as volumes come and go. The table and the sysfs root are arguments so that any
// folder can be presented as a mounted removable card.
class VolumeMonitor : public QObject
{
    Q_OBJECT

public:
    struct Volume {
        QString path;        // the mount point
        QString fileSystem;  // e.g. "vfat"
        QString device;      // the mount source, e.g. "/dev/sdb1"
        bool removable = false;
    };

    static constexpr const char *kSystemMountInfo = "/proc/self/mountinfo";
    static constexpr const char *kSystemSysfs = "/sys";

    explicit VolumeMonitor(const QString &mountInfoPath = QString::fromLatin1(kSystemMountInfo),
                           const QString &sysfsRoot = QString::fromLatin1(kSystemSysfs),
                           QObject *parent = nullptr);
    ~VolumeMonitor() override;

    // The monitor the programs use: TANDEM_MOUNTINFO and TANDEM_SYSFS replace the system's
    // mount table and sysfs root when set.
    static std::unique_ptr<VolumeMonitor> fromEnvironment(QObject *parent = nullptr);

    QString mountInfoPath() const { return _mountInfoPath; }
    QString sysfsRoot() const { return _sysfsRoot; }

    // The mounted volumes in the table's order, hidden ones skipped, read afresh on every call.
    // An unreadable table gives none.
    QList<Volume> mountedVolumes() const;

    // Whether the block device behind a mount is removable: the flag of the disk itself, or of
    // the parent disk when the device is a partition.
    bool isRemovableDevice(const QString &device, const QString &majorMinor) const;

    static bool isHiddenMount(const QString &mountPoint, const QString &fileSystem);

public slots:
    // Reads the table again and reports what changed since the last reading. The system table
    // wakes this by itself; other tables are watched for file changes, and callers may also ask.
    void rescan();

signals:
    void volumeMounted(const QString &path);
    void volumeUnmounted(const QString &path);

private:
    void watchTable();

    QString _mountInfoPath;
    QString _sysfsRoot;
    QList<Volume> _known;
    int _tableFd = -1;
    QSocketNotifier *_notifier = nullptr;
    QFileSystemWatcher *_watcher = nullptr;
};
