/*
 * Carries one use of a prepared SQLite statement from binding through stepping to reading columns,
 * and readies it for the next use when the scope ends. Check ok() first, then bind, then step;
 * columns hold values only while the last step gave SQLITE_ROW. Bind positions count from 1,
 * columns from 0.
 */
#pragma once

// The statement wrapper the index's own files share; nothing outside ArchiveIndex*.cpp uses it.

#include "ArchiveIndex.h"
#include "ArchiveRoutePoints.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace archive_index_detail {

// Resets a cached statement when the caller is done with it, so its locks are let go.
class Query
{
public:
    explicit Query(sqlite3_stmt *statement) : _s(statement) {}
    // The statement is reset, not finalized, so it stays usable for its owner. A reset alone keeps
    // bound values, hence the separate clearing.
    ~Query()
    {
        if (_s) {
            sqlite3_reset(_s);
            sqlite3_clear_bindings(_s);
        }
    }
    // A copy's destructor would reset the statement while the other wrapper is still reading rows.
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    bool ok() const { return _s != nullptr; }
    Query &bind(int i, int64_t value)
    {
        sqlite3_bind_int64(_s, i, value);
        return *this;
    }
    Query &bind(int i, double value)
    {
        sqlite3_bind_double(_s, i, value);
        return *this;
    }
    Query &bind(int i, const QString &text)
    {
        // A null string becomes SQL NULL, an empty one stays a text of length zero.
        if (text.isNull()) {
            sqlite3_bind_null(_s, i);
        } else {
            const QByteArray utf8 = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone after
            // this block.
            sqlite3_bind_text(_s, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Query &bind(int i, const QByteArray &bytes)
    {
        sqlite3_bind_blob(_s, i, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        return *this;
    }
    template <typename T>
    Query &bind(int i, const std::optional<T> &value)
    {
        if (value)
            return bind(i, *value);
        sqlite3_bind_null(_s, i);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(_s); }
    // For statements that return no rows; a row counts as false, like an error.
    bool run() { return step() == SQLITE_DONE; }

    int64_t integer(int column) const { return sqlite3_column_int64(_s, column); }
    double real(int column) const { return sqlite3_column_double(_s, column); }
    bool isNull(int column) const { return sqlite3_column_type(_s, column) == SQLITE_NULL; }
    std::optional<int64_t> optionalInteger(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<int64_t>(integer(column));
    }
    QVector<ArchiveFix> points(int column) const
    {
        // The pointer is valid only until the next step or reset; unpack copies the values out
        // before that.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(_s, column));
        return archive_route::unpack(data, sqlite3_column_bytes(_s, column));
    }
    QString text(int column) const
    {
        if (isNull(column))
            return QString();
        // Fetched before the byte count, so that the count is that of the UTF-8 form.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_s, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(_s, column));
    }

private:
    sqlite3_stmt *_s;
};

}  // namespace archive_index_detail
