#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The SHA-256 of a file's bytes in lower-case hex, as sha256sum prints it; none when the file
// cannot be read to its end or cancel was set. progress gets the bytes read so far.
std::optional<QByteArray> sha256OfFile(const QString &path, const std::function<void(qint64)> &progress = {},
                                       const std::atomic<bool> *cancel = nullptr);
