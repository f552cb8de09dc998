#pragma once

#include <QFileDevice>

// What a new file is given: read and write for all, less the process's umask. Temporary files
// that are moved into place (QSaveFile, QTemporaryFile) start as the owner's alone, so whatever
// becomes a user's file takes these.
QFileDevice::Permissions newFilePermissions();
