/*
 * Runs findCameraCard against a faked mount table and sysfs tree. The fixture registers three
 * disks, each test mounts volumes with or without settings text on them, and then checks both the
 * returned path and the list left in service.propeties.
 */
#include "CameraCard.h"
#include "FakeMounts.h"
#include "SettingService.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

namespace {

class CameraCard : public ::testing::Test
{
protected:
    CameraCard()
    {
        mounts.addDisk("sdb", true);
        mounts.addDisk("sdc", true);
        mounts.addDisk("sdd", false);
    }

    QList<SettingEntry> language(const char *value) { return {{"LANGUAGE", value}}; }

    // Declaration order matters: volumes is built from paths that mounts supplies, and service
    // gets a pointer to volumes.
    FakeMounts mounts;
    VolumeMonitor volumes{mounts.mountInfoPath(), mounts.sysfsRoot()};
    SettingService service{&volumes};
};

TEST_F(CameraCard, TheLastCardIsFoundAndItsSettingsLoaded)
{
    const QString first = mounts.makeVolume("FIRST", "LANGUAGE=1\n");
    const QString second = mounts.makeVolume("SECOND", "LANGUAGE=2\n");
    mounts.mount(first, "/dev/sdb");
    mounts.mount(second, "/dev/sdc");

    EXPECT_EQ(findCameraCard(service), second);
    EXPECT_EQ(service.propeties, language("2"));
}

TEST_F(CameraCard, NoCardLeavesTheListAsItWas)
{
    mounts.mount(mounts.makeVolume("FIXED", "LANGUAGE=1\n"), "/dev/sdd");
    mounts.mount(mounts.makeVolume("NO FILE", QByteArray()), "/dev/sdb");
    // Preset to 7, a value on neither volume, so a cleared or reloaded list would show.
    service.propeties = language("7");

    EXPECT_EQ(findCameraCard(service), QString());
    EXPECT_EQ(service.propeties, language("7"));
}

TEST_F(CameraCard, ACardWhoseFileCannotBeReadStillCounts)
{
    const QString first = mounts.makeVolume("FIRST", "LANGUAGE=1\n");
    // The bytes ff fe are not valid UTF-8.
    const QString broken = mounts.makeVolume("BROKEN", "LANGUAGE=\xff\xfe\n");
    mounts.mount(first, "/dev/sdb");
    mounts.mount(broken, "/dev/sdc");

    EXPECT_EQ(findCameraCard(service), broken);
    EXPECT_EQ(service.propeties, language("1"));
}

}  // namespace
