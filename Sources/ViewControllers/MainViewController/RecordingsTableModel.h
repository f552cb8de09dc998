#pragma once

#include "RecordingFacts.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Media;
class MediaListService;
class QMimeData;

// The recordings table's rows: row n is element n of the list service's mediaList, shown in the
// five columns of Column. Which recordings are checked is kept here by recording, so a check
// survives scrolling, a change of mode and a reload, and follows its recording when rows move.
// So are each recording's facts (damage, length: RecordingFacts), read once per file on a thread
// of the model's own and shown when they are in: painting a row never reads a file. Every
// question about a row costs the same whatever the number of rows.
class RecordingsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Column { mode, date, time, size, selection };
    static constexpr int kColumnCount = 5;
    // headerData with this role gives the column's cell identifier ("ModeIdentifier", ...).
    static constexpr int IdentifierRole = Qt::UserRole;
    // data with this role: whether the row's recording is damaged (it also shows a warning icon
    // and says what is wrong in its tool tip).
    static constexpr int DamagedRole = Qt::UserRole + 1;

    static QString cellIdentifier(Column column);
    // The text "파일명 없음" names a row outside the list.
    static QString missingFileName();
    // What is wrong with a recording's files, as its tool tip says it; empty when nothing is.
    static QString damageText(const MP4Damage &front, const MP4Damage &rear);

    // The list is not owned and must outlive the model.
    explicit RecordingsTableModel(const MediaListService &list, QObject *parent = nullptr);
    // Waits for the facts being read to stop.
    ~RecordingsTableModel() override;

    // Shows the list as it is now; checks stay with their recordings. The facts of recordings
    // not known yet are read in the background.
    void reload();

    // The facts of the recording on row, once they are in.
    std::optional<RecordingFacts> facts(int row) const;
    // Whether facts are being read for recordings of the list.
    bool factsPending() const { return !_reading.isEmpty(); }
    // How facts are read (RecordingFacts::read without one); for tests.
    void setFactsReader(std::function<RecordingFacts(const Media &)> reader) { _readFacts = std::move(reader); }

    // The last path component of the row's file, or missingFileName() outside the list.
    QString objectValue(int row) const;

    // The key of the recording on row (its URL text), empty outside the list; the row of the
    // recording with a key, -1 when it is not listed.
    QString recordingKey(int row) const;
    int rowOfRecording(const QString &key) const { return _rowOfKey.value(key, -1); }
    bool isCheckedRecording(const QString &key) const { return _checked.contains(key); }

    // The rows whose recording is checked, ascending.
    QList<int> checkedRows() const;
    bool hasCheckedRows() const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);

    // Decides a drop of dragged data onto the table; without one every drop is refused.
    void setDropHandler(std::function<bool(const QMimeData *)> handler) { _dropHandler = std::move(handler); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    // Every drag is welcome while it hovers; the drop itself decides (setDropHandler).
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // The user checked or unchecked a row.
    void checkStateChanged(int row);
    // Facts of some rows came in (their cells are told apart with dataChanged too).
    void factsArrived();

private:
    void readMissingFacts();
    void takeFacts(const QVector<QPair<QString, RecordingFacts>> &batch);

    const MediaListService &_list;
    QSet<QString> _checked;
    std::function<bool(const QMimeData *)> _dropHandler;
    // Each row's recording key, and back.
    QVector<QString> _keys;
    QHash<QString, int> _rowOfKey;
    QHash<QString, RecordingFacts> _facts;
    // Recordings whose facts are being read.
    QSet<QString> _reading;
    std::function<RecordingFacts(const Media &)> _readFacts;
    // One thread reads, so a card's files are read one after the other, as a card reader likes.
    QThreadPool _readers;
    std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
};
