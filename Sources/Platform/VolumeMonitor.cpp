/*
 * Reads a mount table into a list of volumes and signals what differs from the reading before.
 * mountedVolumes parses the table and leaves out system mounts, rescan compares the outcome with
 * _known, and watchTable chooses what sets rescan off: a notifier on a proc table, a file watcher
 * on any other. The constructor fills _known before watching starts, so volumes already mounted
 * give no signal; callers get those from mountedVolumes.
 */
#include "VolumeMonitor.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSet>
#include <QSocketNotifier>

#include <utility>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcVolumes, "tandem.volumes")

namespace {

constexpr long kProcSuperMagic = 0x9fa0;

// mountinfo writes space, tab, newline and backslash in paths as \ooo octal escapes.
QString decodeField(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // Three more characters must follow the backslash. In "My\040Card" the digits are octal
        // for 32, a space, and skipping three more gives "My Card". Anything that is no octal
        // number below 256 stays as written. Bytes are gathered first and decoded together, since
        // one character may take several escapes.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code < 256) {
                bytes.append(char(code));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return QFile::decodeName(bytes);
}

bool isUnder(const QString &path, const QString &folder)
{
    // The added slash keeps "/device" from counting as a folder under "/dev".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming takes off the newline that ends a sysfs value, so the flag compares equal to "1".
    return QString::fromLatin1(file.read(64)).trimmed();
}

QString volumeKey(const VolumeMonitor::Volume &volume)
{
    // A zero character cannot occur in a path, so two different pairs never give the same key.
    // With the device in the key, another card at the same mount point counts as a new volume.
    return volume.path + QChar(0) + volume.device;
}

}  // namespace

VolumeMonitor::VolumeMonitor(const QString &mountInfoPath, const QString &sysfsRoot, QObject *parent)
    : QObject(parent), _mountInfoPath(mountInfoPath), _sysfsRoot(sysfsRoot)
{
    _known = mountedVolumes();
    watchTable();
}

VolumeMonitor::~VolumeMonitor()
{
    // The notifier has to go before its descriptor is closed. Left to QObject it would be deleted
    // only after this body, still watching a closed number.
    delete _notifier;
    if (_tableFd >= 0)
        ::close(_tableFd);
}

std::unique_ptr<VolumeMonitor> VolumeMonitor::fromEnvironment(QObject *parent)
{
    // A variable that is set but empty counts as not set.
    QString mountInfo = qEnvironmentVariable("TANDEM_MOUNTINFO");
    if (mountInfo.isEmpty())
        mountInfo = QString::fromLatin1(kSystemMountInfo);
    QString sysfs = qEnvironmentVariable("TANDEM_SYSFS");
    if (sysfs.isEmpty())
        sysfs = QString::fromLatin1(kSystemSysfs);
    return std::make_unique<VolumeMonitor>(mountInfo, sysfs, parent);
}

bool VolumeMonitor::isHiddenMount(const QString &mountPoint, const QString &fileSystem)
{
    static const QSet<QString> systemFileSystems = {
        "autofs",     "binfmt_misc", "bpf",        "cgroup",     "cgroup2",         "configfs",
        "debugfs",    "devpts",      "devtmpfs",   "efivarfs",   "fusectl",         "hugetlbfs",
        "mqueue",     "nsfs",        "overlay",    "proc",       "pstore",          "ramfs",
        "rpc_pipefs", "securityfs",  "selinuxfs",  "squashfs",   "sysfs",           "tmpfs",
        "tracefs",    "fuse.lxcfs",  "fuse.portal", "fuse.snapfuse", "fuse.gvfsd-fuse",
    };
    // The root file system is hidden whatever its type.
    if (mountPoint == QLatin1String("/") || systemFileSystems.contains(fileSystem))
        return true;
    for (const char *folder : {"/proc", "/sys", "/dev"}) {
        if (isUnder(mountPoint, QString::fromLatin1(folder)))
            return true;
    }
    return false;
}

QList<VolumeMonitor::Volume> VolumeMonitor::mountedVolumes() const
{
    QFile table(_mountInfoPath);
    if (!table.open(QIODevice::ReadOnly)) {
        qCDebug(lcVolumes) << "cannot read mount table" << _mountInfoPath;
        return {};
    }
    const QByteArray text = table.readAll();

    QList<Volume> volumes;
    for (const QByteArray &line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so type and source are counted from the lone "-".
        // In "36 35 8:17 / /media/card rw shared:1 - vfat /dev/sdb1 rw" it is field 7, which puts
        // the type at 8 and the source at 9. Lines too short for that, such as the empty one after
        // the last newline, are skipped.
        const int separator = fields.indexOf("-", 6);
        if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size())
            continue;
        Volume volume;
        volume.path = decodeField(fields[4]);
        volume.fileSystem = decodeField(fields[separator + 1]);
        volume.device = decodeField(fields[separator + 2]);
        if (isHiddenMount(volume.path, volume.fileSystem))
            continue;
        volume.removable = isRemovableDevice(volume.device, QString::fromLatin1(fields[2]));
        volumes.append(volume);
    }
    return volumes;
}

bool VolumeMonitor::isRemovableDevice(const QString &device, const QString &majorMinor) const
{
    const QString classBlock = _sysfsRoot + QLatin1String("/class/block/");

    QString name;
    if (device.startsWith(QLatin1String("/dev/"))) {
        name = QFileInfo(device).fileName();
        if (!QFileInfo::exists(classBlock + name)) {
            // A /dev alias such as /dev/mapper/NAME leads to the kernel's own name.
            const QString real = QFileInfo(device).canonicalFilePath();
            name = real.isEmpty() ? QString() : QFileInfo(real).fileName();
        }
    }
    // When the source's name leads nowhere, the device number does: sysfs links each major:minor
    // to the device's folder, whose last part is the kernel's name.
    if (name.isEmpty() || !QFileInfo::exists(classBlock + name)) {
        const QString real = QFileInfo(_sysfsRoot + QLatin1String("/dev/block/") + majorMinor).canonicalFilePath();
        name = real.isEmpty() ? QString() : QFileInfo(real).fileName();
    }
    // A mount with no block device in sysfs, such as a network share, counts as not removable.
    if (name.isEmpty() || !QFileInfo::exists(classBlock + name))
        return false;

    // sysfs nests a partition inside its disk, and only the disk carries the flag.
    QString disk = name;
    // The class entry sdb1 is a link to a path ending in sdb/sdb1, so the name of the folder above
    // it, sdb, is the disk to ask.
    if (QFileInfo::exists(classBlock + name + QLatin1String("/partition"))) {
        const QString real = QFileInfo(classBlock + name).canonicalFilePath();
        disk = QFileInfo(QFileInfo(real).path()).fileName();
    }
    return readSmallFile(classBlock + disk + QLatin1String("/removable")) == QLatin1String("1");
}

void VolumeMonitor::rescan()
{
    const QList<Volume> current = mountedVolumes();
    QSet<QString> before;
    QSet<QString> after;
    for (const Volume &volume : _known)
        before.insert(volumeKey(volume));
    for (const Volume &volume : current)
        after.insert(volumeKey(volume));
    // The new list is in place before any signal goes out, so a slot that calls rescan itself does
    // not report the same changes again.
    const QList<Volume> previous = std::exchange(_known, current);

    // Volumes that went are reported before those that came, so a card swapped at one mount point
    // is seen to leave before the next arrives.
    for (const Volume &volume : previous) {
        if (!after.contains(volumeKey(volume))) {
            qCInfo(lcVolumes) << "unmounted" << volume.path;
            emit volumeUnmounted(volume.path);
        }
    }
    for (const Volume &volume : current) {
        if (!before.contains(volumeKey(volume))) {
            qCInfo(lcVolumes) << "mounted" << volume.path;
            emit volumeMounted(volume.path);
        }
    }
}

void VolumeMonitor::watchTable()
{
    const QByteArray native = QFile::encodeName(_mountInfoPath);
    struct statfs fileSystem {};
    if (::statfs(native.constData(), &fileSystem) == 0 && long(fileSystem.f_type) == kProcSuperMagic) {
        // The kernel flags the proc mount table as exceptional (POLLPRI) whenever it changes.
        _tableFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        // The descriptor serves only for waiting; each rescan opens the table anew. If it cannot
        // be opened, the file watcher below takes over.
        if (_tableFd >= 0) {
            _notifier = new QSocketNotifier(_tableFd, QSocketNotifier::Exception, this);
            connect(_notifier, &QSocketNotifier::activated, this, &VolumeMonitor::rescan);
            return;
        }
    }

    // An ordinary file cannot be polled for changes; watch it and its folder instead, since a
    // table replaced by a rename drops the watch on the old file.
    _watcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(_mountInfoPath).absolutePath();
    _watcher->addPath(folder);
    if (QFileInfo::exists(_mountInfoPath))
        _watcher->addPath(_mountInfoPath);
    // A replaced table has lost its own watch, so the path is added again before the rescan. The
    // watch on the folder is what notices a table that was missing and appears later.
    auto changed = [this] {
        if (!_watcher->files().contains(_mountInfoPath) && QFileInfo::exists(_mountInfoPath))
            _watcher->addPath(_mountInfoPath);
        rescan();
    };
    connect(_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}
