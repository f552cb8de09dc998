#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

// Shared output helpers so every subcommand prints and fails the same way.
namespace cli {

// A failure: "tandem-cli: COMMAND: reason", one line on standard error; the exit status 1.
// command is null for the program's own errors, before a command is known.
inline int fail(const char *command, QString reason, int status = 1)
{
    // A file name can hold a line break; the message stays one line all the same.
    reason.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray prefix = command ? QByteArray("tandem-cli: ") + command + ": " : QByteArray("tandem-cli: ");
    std::fprintf(stderr, "%s%s\n", prefix.constData(), reason.toLocal8Bit().constData());
    return status;
}

// A usage error: the reason and where the usage is explained, on one line; the exit status 2.
inline int usage(const char *command, const QString &reason)
{
    const QString help = command ? QStringLiteral("tandem-cli %1 --help").arg(QLatin1String(command))
                                 : QStringLiteral("tandem-cli --help");
    return fail(command, QStringLiteral("%1 (try '%2')").arg(reason, help), 2);
}

inline void print(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

inline void printJson(const QJsonObject &object)
{
    print(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

inline void printJson(const QJsonArray &array)
{
    print(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

}  // namespace cli
