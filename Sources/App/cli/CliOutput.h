#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

// Shared output helpers so every subcommand prints and fails the same way.
namespace cli {

inline int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "tandem-cli: %s\n", message.toLocal8Bit().constData());
    return status;
}

inline int usage(const QString &message)
{
    return fail(message, 2);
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
