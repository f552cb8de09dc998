/*
 * Checks how the name typed for a snapshot becomes a stem, a location for the playback service and
 * one file name per channel, all free of the typed extension.
 */
#include "SnapshotName.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(SnapshotName, TypedExtensionIsNotPartOfTheName)
{
    struct Case {
        const char *chosen;
        const char *stem;
    };
    // A channel suffix goes along with the extension, in either case, but other dots stay:
    // my.trip.png keeps "my.trip". A leading dot starts a hidden name, not an extension, so
    // ".front.jpg" loses only ".jpg".
    const Case cases[] = {
        {"/home/u/trip", "/home/u/trip"},
        {"/home/u/trip.jpg", "/home/u/trip"},
        {"/home/u/trip.asdfasdf", "/home/u/trip"},
        {"/home/u/trip.front.jpg", "/home/u/trip"},
        {"/home/u/TRIP.REAR.JPG", "/home/u/TRIP"},
        {"/home/u/my.trip.png", "/home/u/my.trip"},
        {"/home/u/trip.", "/home/u/trip"},
        {"/home/u/.hidden", "/home/u/.hidden"},
        {"/home/u/.front.jpg", "/home/u/.front"},
        {"/home/u.v/trip", "/home/u.v/trip"},
        {"/home/u/snapshot_20180301090542345.jpg", "/home/u/snapshot_20180301090542345"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(snapshotStem(c.chosen), c.stem) << c.chosen;
        // The playback service drops one extension of the location it is given.
        const QFileInfo location(snapshotLocation(c.chosen).toLocalFile());
        // The location must therefore carry an extension of its own, or "my.trip" would be cut to
        // "my".
        EXPECT_EQ(location.dir().filePath(location.completeBaseName()), c.stem) << c.chosen;
    }
}

TEST(SnapshotName, OneFilePerChannel)
{
    EXPECT_EQ(snapshotFiles("/home/u/trip.jpg", 2), (QStringList{"/home/u/trip.front.jpg", "/home/u/trip.rear.jpg"}));
    EXPECT_EQ(snapshotFiles("/home/u/trip", 1), QStringList{"/home/u/trip.front.jpg"});
    EXPECT_TRUE(snapshotFiles("/home/u/trip", 0).isEmpty());
}

}  // namespace
