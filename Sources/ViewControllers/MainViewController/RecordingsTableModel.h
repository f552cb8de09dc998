#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class Media;
class MediaListService;
class QMimeData;

// The recordings table's rows: row n is element n of the list service's mediaList, shown in the
// five columns of Column. Which recordings are checked is kept here by recording, so a check
// survives scrolling, a change of mode and a reload, and follows its recording when rows move.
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
    static QString damageText(const Media &media);

    // The list is not owned and must outlive the model.
    explicit RecordingsTableModel(const MediaListService &list, QObject *parent = nullptr);

    // Shows the list as it is now; checks stay with their recordings.
    void reload();

    // The last path component of the row's file, or missingFileName() outside the list.
    QString objectValue(int row) const;

    // The rows whose recording is checked, ascending.
    QList<int> checkedRows() const;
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

private:
    QString recordingKey(int row) const;

    const MediaListService &_list;
    QSet<QString> _checked;
    std::function<bool(const QMimeData *)> _dropHandler;
};
