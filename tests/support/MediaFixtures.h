#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Small recordings made with the ffmpeg command in a temporary folder, once per test program.
namespace media {

inline QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs "ffmpeg <args> <folder>/<name>" unless that file exists; returns its path or "" on failure.
inline QString make(const QString &name, const QStringList &args)
{
    const QString path = folder().filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args + QStringList{path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

inline QStringList testPicture(int width, int height, int rate = 30)
{
    return {"-f", "lavfi", "-i", QString("testsrc=size=%1x%2:rate=%3").arg(width).arg(height).arg(rate)};
}

// A 1 kHz tone sounding for a quarter of every second, so the beeps can be found again.
inline QStringList beeps()
{
    return {"-f", "lavfi", "-i", "sine=frequency=1000:beep_factor=4:sample_rate=48000"};
}

inline QStringList h264(int keyInterval = 30)
{
    return {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g",
            QString::number(keyInterval)};
}

// A front recording: 320x180, 30 frames per second, H.264 with AAC beeps.
inline QString frontWithSound(double seconds = 2)
{
    return make(QString("2024-05-01-10h-00m-00s_F_normal_%1.mp4").arg(seconds),
                testPicture(320, 180) + beeps() + QStringList{"-t", QString::number(seconds)} + h264()
                    + QStringList{"-c:a", "aac", "-b:a", "64k"});
}

// The matching rear recording: the same pictures, no sound.
inline QString rearSilent(double seconds = 2)
{
    return make(QString("2024-05-01-10h-00m-00s_R_normal_%1.mp4").arg(seconds),
                testPicture(320, 180) + QStringList{"-t", QString::number(seconds)} + h264());
}

}  // namespace media
