#include "RecordingsTableModel.h"

#include "DataSize.h"
#include "MediaListService.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStyle>

RecordingsTableModel::RecordingsTableModel(const MediaListService &list, QObject *parent)
    : QAbstractTableModel(parent)
    , _list(list)
{
}

QString RecordingsTableModel::cellIdentifier(Column column)
{
    switch (column) {
    case Column::mode:
        return QStringLiteral("ModeIdentifier");
    case Column::date:
        return QStringLiteral("DateIdentifier");
    case Column::time:
        return QStringLiteral("TimeIdentifier");
    case Column::size:
        return QStringLiteral("SizeIdentifier");
    case Column::selection:
        return QStringLiteral("SelectionIdentifier");
    }
    return QString();
}

QString RecordingsTableModel::missingFileName()
{
    return QStringLiteral("파일명 없음");
}

void RecordingsTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

QString RecordingsTableModel::damageText(const Media &media)
{
    const auto text = [](const MP4Damage &damage) {
        switch (damage.kind) {
        case MP4Damage::Kind::none:
            return QString();
        case MP4Damage::Kind::empty:
            return tr("The file is empty.");
        case MP4Damage::Kind::noIndex:
            return tr("The recording was cut off and cannot play as it is; it can be repaired.");
        case MP4Damage::Kind::partialIndex:
            return tr("Part of the recording is missing from its index; it can be repaired.");
        case MP4Damage::Kind::cutFragment:
            return tr("The end of the recording was cut off; it can be repaired.");
        case MP4Damage::Kind::notRecording:
            return tr("The file is not a recording.");
        }
        return QString();
    };
    const QString front = text(media.frontDamage());
    const QString rear = text(media.rearDamage());
    if (front.isEmpty() || rear.isEmpty())
        return front.isEmpty() ? (rear.isEmpty() ? QString() : tr("Rear: %1").arg(rear)) : front;
    return tr("Front: %1").arg(front) + QLatin1Char('\n') + tr("Rear: %1").arg(rear);
}

QString RecordingsTableModel::recordingKey(int row) const
{
    if (row < 0 || row >= _list.mediaList().size())
        return QString();
    return _list.mediaList().at(row).urlString();
}

QString RecordingsTableModel::objectValue(int row) const
{
    if (row < 0 || row >= _list.mediaList().size())
        return missingFileName();
    return _list.mediaList().at(row).url().fileName();
}

QList<int> RecordingsTableModel::checkedRows() const
{
    QList<int> rows;
    for (int row = 0; row < _list.mediaList().size(); ++row) {
        if (_checked.contains(recordingKey(row)))
            rows.append(row);
    }
    return rows;
}

bool RecordingsTableModel::isChecked(int row) const
{
    const QString key = recordingKey(row);
    return !key.isEmpty() && _checked.contains(key);
}

void RecordingsTableModel::setChecked(int row, bool checked)
{
    const QString key = recordingKey(row);
    if (key.isEmpty() || _checked.contains(key) == checked)
        return;
    if (checked)
        _checked.insert(key);
    else
        _checked.remove(key);
    const QModelIndex cell = index(row, int(Column::selection));
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checkStateChanged(row);
}

int RecordingsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_list.mediaList().size());
}

int RecordingsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RecordingsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _list.mediaList().size())
        return QVariant();
    const Media &media = _list.mediaList().at(index.row());
    const auto column = Column(index.column());

    if (role == Qt::ToolTipRole) {
        const QString damage = damageText(media);
        return damage.isEmpty() ? objectValue(index.row()) : objectValue(index.row()) + QLatin1Char('\n') + damage;
    }
    if (role == Qt::DecorationRole && column == Column::mode && media.isDamaged())
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role == DamagedRole)
        return media.isDamaged();
    if (role == Qt::TextAlignmentRole)
        return column == Column::mode ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role == Qt::CheckStateRole && column == Column::selection)
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole)
        return QVariant();

    // A missing label, date or size shows as an empty cell.
    switch (column) {
    case Column::mode:
        return media.mode().isNull() ? QString() : media.mode();
    case Column::date: {
        // Written the way the interface language writes dates (01/03/2018 in French).
        const QDateTime date = media.date();
        return date.isValid() ? QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat) : QString();
    }
    case Column::time:
        return media.timeString().isNull() ? QString() : media.timeString();
    case Column::size:
        return media.sizeString().isNull() ? QString() : displaySize(QFileInfo(media.url().toLocalFile()).size());
    case Column::selection:
        break;
    }
    return QVariant();
}

bool RecordingsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || Column(index.column()) != Column::selection)
        return false;
    if (index.row() >= _list.mediaList().size())
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant RecordingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const auto column = Column(section);
    if (role == IdentifierRole)
        return cellIdentifier(column);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (column) {
    case Column::mode:
        return tr("Mode");
    case Column::date:
        return tr("Date");
    case Column::time:
        return tr("Time");
    case Column::size:
        return tr("Size");
    case Column::selection:
        return tr("Copy");
    }
    return QVariant();
}

Qt::ItemFlags RecordingsTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    if (Column(index.column()) == Column::selection)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QStringList RecordingsTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions RecordingsTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool RecordingsTableModel::canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const
{
    return true;
}

bool RecordingsTableModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    return data && _dropHandler && _dropHandler(data);
}
