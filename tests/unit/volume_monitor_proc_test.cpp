/*
 * Drives VolumeMonitor with real kernel mounts: one temporary folder is bind-mounted onto another,
 * then unmounted, and each step must arrive as a signal through the event loop. The monitor is
 * built before the mount so that the mount counts as a change.
 */
#include "FakeMounts.h"
#include "VolumeMonitor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

namespace {

// Mounts made in a private mount namespace, so the system's table changes for this process only.
TEST(VolumeMonitorOnProc, HearsTheSystemTableChange)
{
    testApplication();
    // Without MS_PRIVATE the new namespace could still pass its mounts back to the one it was
    // copied from.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no permission to make a private mount namespace";

    QTemporaryDir source;
    QTemporaryDir target;
    VolumeMonitor monitor;
    QStringList mounted;
    QStringList unmounted;
    QObject::connect(&monitor, &VolumeMonitor::volumeMounted, [&](const QString &path) { mounted << path; });
    QObject::connect(&monitor, &VolumeMonitor::volumeUnmounted, [&](const QString &path) { unmounted << path; });

    const QByteArray from = QFile::encodeName(source.path());
    const QByteArray onto = QFile::encodeName(target.path());
    ASSERT_EQ(::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr), 0);
    bool listed = false;
    for (const VolumeMonitor::Volume &volume : monitor.mountedVolumes())
        listed = listed || volume.path == target.path();
    // A bind mount shows its source's file system, so a temporary folder on tmpfs is hidden and no
    // signal would come.
    if (!listed) {
        ::umount(onto.constData());
        GTEST_SKIP() << "the temporary folder lies on a hidden file system";
    }
    // Kept in a variable so the unmount below runs even when the wait fails.
    const bool heard = processEventsUntil([&] { return !mounted.isEmpty(); });
    ASSERT_EQ(::umount(onto.constData()), 0);
    ASSERT_TRUE(heard) << "the mount was not reported";
    EXPECT_EQ(mounted, QStringList{target.path()});

    ASSERT_TRUE(processEventsUntil([&] { return !unmounted.isEmpty(); }));
    EXPECT_EQ(unmounted, QStringList{target.path()});
}

}  // namespace
