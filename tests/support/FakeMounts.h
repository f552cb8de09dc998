#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The one application object of a test program that needs an event loop.
inline QCoreApplication &testApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

// A mount table and a sysfs tree in a temporary folder, so that any folder can be presented to a
// VolumeMonitor as a mounted volume on a removable (or fixed) disk.
class FakeMounts
{
public:
    FakeMounts()
    {
        testApplication();
        // The system's own entries, all of which must stay hidden.
        _lines = QStringList{
            "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw",
            "22 21 0:20 / /proc rw,nosuid shared:2 - proc proc rw",
            "23 21 0:21 / /sys rw,nosuid shared:3 - sysfs sysfs rw",
            "24 21 0:5 / /dev rw,nosuid shared:4 - devtmpfs udev rw,mode=755",
            "25 24 0:22 / /dev/pts rw,nosuid shared:5 - devpts devpts rw,gid=5",
            "26 21 0:23 / /run rw,nosuid shared:6 - tmpfs tmpfs rw,mode=755",
        };
        addDisk("sda", false);
        addPartition("sda", "sda2");
        writeTable();
    }

    QString path(const QString &name) const { return _root.filePath(name); }
    QString mountInfoPath() const { return path("mountinfo"); }
    QString sysfsRoot() const { return path("sys"); }

    void addDisk(const QString &disk, bool removable)
    {
        const QString folder = sysfsRoot() + "/class/block/" + disk;
        QDir().mkpath(folder);
        writeFile(folder + "/removable", removable ? "1\n" : "0\n");
    }

    // Like the kernel's sysfs: the partition lives inside its disk, and class/block links to it.
    void addPartition(const QString &disk, const QString &partition)
    {
        const QString folder = sysfsRoot() + "/class/block/" + disk + "/" + partition;
        QDir().mkpath(folder);
        writeFile(folder + "/partition", "1\n");
        QFile::link(disk + "/" + partition, sysfsRoot() + "/class/block/" + partition);
    }

    // The sysfs entry that names a block device by its major:minor numbers.
    void addDeviceNumber(const QString &majorMinor, const QString &device)
    {
        QDir().mkpath(sysfsRoot() + "/dev/block");
        QFile::link(QFileInfo(sysfsRoot() + "/class/block/" + device).canonicalFilePath(),
                    sysfsRoot() + "/dev/block/" + majorMinor);
    }

    // A folder standing for a volume's root, with a camera settings file when settings is given.
    QString makeVolume(const QString &name, const QByteArray &settings = "LANGUAGE=1\n")
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        if (!settings.isNull()) {
            QDir().mkpath(folder + "/Parameter");
            writeFile(folder + "/Parameter/config.txt", settings);
        }
        return folder;
    }

    void mount(const QString &mountPoint, const QString &device, const QString &fileSystem = "vfat",
               const QString &majorMinor = "8:17")
    {
        QString escaped = mountPoint;
        escaped.replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011");
        _lines << QString("%1 21 %2 / %3 rw,relatime shared:%1 - %4 %5 rw")
                      .arg(QString::number(100 + _lines.size()), majorMinor, escaped, fileSystem, device);
        writeTable();
    }

    void unmount(const QString &mountPoint, bool inPlace = false)
    {
        QString escaped = mountPoint;
        escaped.replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011");
        for (int i = _lines.size() - 1; i >= 0; --i) {
            if (_lines[i].split(' ').value(4) == escaped) {
                _lines.removeAt(i);
                break;
            }
        }
        writeTable(inPlace);
    }

    // The table is replaced by a rename unless asked to rewrite the file in place.
    void writeTable(bool inPlace = false)
    {
        const QByteArray text = _lines.join('\n').toUtf8() + '\n';
        if (inPlace) {
            QFile file(mountInfoPath());
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(text);
            return;
        }
        QSaveFile file(mountInfoPath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir _root;
    QStringList _lines;
};

// The one table of a test program whose windows look for cards themselves, with a removable disk
// sdb. It is handed to the program's volume monitors through TANDEM_MOUNTINFO and TANDEM_SYSFS, so
// it must be made before the first monitor is: at the start of main, after the application.
inline FakeMounts &programMounts()
{
    static FakeMounts *fake = [] {
        auto *made = new FakeMounts;
        made->addDisk("sdb", true);
        qputenv("TANDEM_MOUNTINFO", made->mountInfoPath().toUtf8());
        qputenv("TANDEM_SYSFS", made->sysfsRoot().toUtf8());
        return made;
    }();
    return *fake;
}

// Runs the event loop until condition holds or the time is up; returns whether it holds.
inline bool processEventsUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    testApplication();
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}
