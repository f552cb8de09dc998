#pragma once

#include <QByteArray>
#include <QString>

// Diagnostic hex dumps for log lines: 16 bytes a line, offset, hex pairs and a character column.
namespace Hex {

QString hexString(const QByteArray &bytes, quint64 maximum);
QString hexString(const QByteArray &bytes);

}  // namespace Hex
