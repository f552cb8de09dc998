/*
 * Checks VolumeMonitor against an imitation mount table and sysfs tree, so removable disks need no
 * hardware. The tests about mounts fill a FakeMounts, hand its paths to a monitor, then compare
 * the volume list or the signals gathered in a Seen. A monitor takes the table it finds at
 * construction as its baseline, so mounts meant to be reported come afterwards.
 */
#include "FakeMounts.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

namespace {

struct Seen {
    QStringList mounted;
    QStringList unmounted;
};

// The slots hold a reference to seen, so it has to be alive whenever the monitor emits. They have
// no context object and run inside the emit, so seen can be checked right after rescan().
void record(VolumeMonitor &monitor, Seen &seen)
{
    QObject::connect(&monitor, &VolumeMonitor::volumeMounted, [&seen](const QString &path) { seen.mounted << path; });
    QObject::connect(&monitor, &VolumeMonitor::volumeUnmounted, [&seen](const QString &path) { seen.unmounted << path; });
}

TEST(VolumeMonitor, ListsVisibleMountsInTableOrderWithTheirDiskRemovableFlag)
{
    FakeMounts mounts;
    mounts.addDisk("sdb", true);
    mounts.addPartition("sdb", "sdb1");
    mounts.addDisk("sdc", true);
    mounts.addDisk("sdd", false);
    mounts.addPartition("sdd", "sdd1");
    mounts.addDisk("mmcblk0", true);
    mounts.addPartition("mmcblk0", "mmcblk0p1");
    // No sysfs entry is named after /dev/mapper/card, so the number has to lead there: 179:1 gives
    // mmcblk0p1, whose disk mmcblk0 is removable.
    mounts.addDeviceNumber("179:1", "mmcblk0p1");

    struct Case {
        const char *name;
        const char *device;
        const char *majorMinor;
        bool removable;
    };
    // The first and last rows share a device, yet both must be listed. A device that sysfs doesn't
    // know counts as not removable.
    const Case cases[] = {
        {"partition of a removable disk", "/dev/sdb1", "8:17", true},
        {"whole removable disk", "/dev/sdc", "8:32", true},
        {"partition of a fixed disk", "/dev/sdd1", "8:49", false},
        {"alias found by device number", "/dev/mapper/card", "179:1", true},
        {"device unknown to sysfs", "/dev/sdx9", "8:999", false},
        {"label with spaces", "/dev/sdb1", "8:17", true},
    };
    QStringList expected;
    for (const Case &c : cases) {
        const QString folder = mounts.makeVolume(c.name);
        mounts.mount(folder, c.device, "vfat", c.majorMinor);
        expected << folder;
    }

    const QList<VolumeMonitor::Volume> volumes = VolumeMonitor(mounts.mountInfoPath(), mounts.sysfsRoot()).mountedVolumes();
    QStringList paths;
    for (const VolumeMonitor::Volume &volume : volumes)
        paths << volume.path;
    // A mismatch must end the test here, because the loop below uses positions in volumes as
    // indexes into cases.
    ASSERT_EQ(paths, expected) << "the system's own mounts are hidden; the rest keep the table's order";
    for (int i = 0; i < volumes.size(); ++i)
        EXPECT_EQ(volumes[i].removable, cases[i].removable) << cases[i].name;
}

TEST(VolumeMonitor, HidesPseudoAndSystemFileSystems)
{
    struct Case {
        const char *mountPoint;
        const char *fileSystem;
        bool hidden;
    };
    // The file system alone can decide: /media/user/CARD is hidden as tmpfs but shown as vfat. A
    // bare prefix match on /dev would wrongly hide /devices.
    const Case cases[] = {
        {"/", "ext4", true},
        {"/proc", "proc", true},
        {"/sys/fs/cgroup", "cgroup2", true},
        {"/dev/shm", "tmpfs", true},
        {"/media/user/CARD", "tmpfs", true},
        {"/var/lib/docker/overlay2/x/merged", "overlay", true},
        {"/snap/core/1", "squashfs", true},
        {"/devices", "vfat", false},
        {"/media/user/CARD", "vfat", false},
        {"/run/media/user/CARD", "exfat", false},
        {"/boot/efi", "vfat", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VolumeMonitor::isHiddenMount(c.mountPoint, c.fileSystem), c.hidden) << c.mountPoint << " " << c.fileSystem;
}

TEST(VolumeMonitor, UnreadableTableGivesNoVolumes)
{
    FakeMounts mounts;
    EXPECT_TRUE(VolumeMonitor(mounts.path("missing"), mounts.sysfsRoot()).mountedVolumes().isEmpty());
}

TEST(VolumeMonitor, RescanReportsMountsAndUnmountsSinceTheLastReading)
{
    FakeMounts mounts;
    mounts.addDisk("sdb", true);
    mounts.addPartition("sdb", "sdb1");
    const QString card = mounts.makeVolume("CARD");
    const QString stick = mounts.makeVolume("STICK", QByteArray());
    // Mounted before the monitor exists, so it belongs to the baseline and must not appear in
    // seen.mounted.
    mounts.mount(stick, "/dev/sdc1");

    VolumeMonitor monitor(mounts.mountInfoPath(), mounts.sysfsRoot());
    Seen seen;
    record(monitor, seen);

    mounts.mount(card, "/dev/sdb1");
    mounts.mount(mounts.path("tmp"), "tmpfs", "tmpfs");
    monitor.rescan();
    EXPECT_EQ(seen.mounted, QStringList{card}) << "hidden mounts are not reported";
    EXPECT_TRUE(seen.unmounted.isEmpty());

    monitor.rescan();
    EXPECT_EQ(seen.mounted.size(), 1) << "an unchanged table reports nothing";

    mounts.unmount(card);
    mounts.unmount(stick);
    monitor.rescan();
    // One rescan reports both losses in the order of the earlier table, where stick came before
    // card, not in the order of the unmount calls.
    EXPECT_EQ(seen.unmounted, (QStringList{stick, card}));
}

TEST(VolumeMonitor, NotifiesByItselfWhenAFileTableChanges)
{
    FakeMounts mounts;
    mounts.addDisk("sdb", true);
    const QString card = mounts.makeVolume("CARD");

    VolumeMonitor monitor(mounts.mountInfoPath(), mounts.sysfsRoot());
    Seen seen;
    record(monitor, seen);

    mounts.mount(card, "/dev/sdb");  // the table is replaced by a rename
    ASSERT_TRUE(processEventsUntil([&] { return !seen.mounted.isEmpty(); }));
    EXPECT_EQ(seen.mounted, QStringList{card});

    mounts.unmount(card, true);  // and now rewritten in place
    ASSERT_TRUE(processEventsUntil([&] { return !seen.unmounted.isEmpty(); }));
    EXPECT_EQ(seen.unmounted, QStringList{card});

    // The watch on the replaced table must survive: a second mount is heard too.
    mounts.mount(card, "/dev/sdb");
    // The first report is still in seen.mounted, so waiting for a non-empty list would return at
    // once.
    ASSERT_TRUE(processEventsUntil([&] { return seen.mounted.size() == 2; }));
}

TEST(VolumeMonitor, EnvironmentChoosesTheTableAndSysfs)
{
    FakeMounts mounts;
    qputenv("TANDEM_MOUNTINFO", mounts.mountInfoPath().toUtf8());
    qputenv("TANDEM_SYSFS", mounts.sysfsRoot().toUtf8());
    const auto fromEnvironment = VolumeMonitor::fromEnvironment();
    EXPECT_EQ(fromEnvironment->mountInfoPath(), mounts.mountInfoPath());
    EXPECT_EQ(fromEnvironment->sysfsRoot(), mounts.sysfsRoot());

    // The variables are process-wide, so removing them exposes the defaults and keeps later tests
    // from inheriting the fake paths.
    qunsetenv("TANDEM_MOUNTINFO");
    qunsetenv("TANDEM_SYSFS");
    const auto system = VolumeMonitor::fromEnvironment();
    EXPECT_EQ(system->mountInfoPath(), "/proc/self/mountinfo");
    EXPECT_EQ(system->sysfsRoot(), "/sys");
}

}  // namespace
