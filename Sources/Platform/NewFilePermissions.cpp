/*
 * Works out the permissions an ordinary new file would get and gives them as Qt flags. The umask
 * is read from /proc because umask() can only tell it by setting another, which would for a moment
 * affect files made by other threads.
 */
#include "NewFilePermissions.h"

#include <QFile>

#include <sys/stat.h>

QFileDevice::Permissions newFilePermissions()
{
    // Stands when the status file cannot be opened, has no such line or holds no octal number.
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
                break;
            }
        }
    }
    // A mask of 027 leaves 0640: the owner reads and writes, the group reads, others get nothing.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const struct {
        mode_t bit;
        QFileDevice::Permissions permission;
    } bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther},
    };
    for (const auto &b : bits) {
        if (mode & b.bit)
            permissions |= b.permission;
    }
    return permissions;
}
