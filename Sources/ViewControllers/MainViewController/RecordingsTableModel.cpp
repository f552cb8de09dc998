/*
 * Serves the recordings of a media list as a flat five-column table with check boxes, damage marks
 * and file drops. reload() copies the recordings' keys into _keys and _rowOfKey inside a model
 * reset, then a background thread reads the facts still wanted and posts them in batches to the
 * model's own thread. Checks and facts are stored under the key, not the row. The media list is
 * held by reference and read live, so methods that use both it and _keys test a row against both
 * sizes.
 */
#include "RecordingsTableModel.h"

#include "DataSize.h"
#include "MediaListService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace {

// Facts read in the background come over in batches, at most this often.
constexpr int kFactsBatchMSecs = 150;

}  // namespace

RecordingsTableModel::RecordingsTableModel(const MediaListService &list, QObject *parent)
    : QAbstractTableModel(parent)
    , _list(list)
{
    // Set before reload(), which may already start a read.
    _readers.setMaxThreadCount(1);
    reload();
}

RecordingsTableModel::~RecordingsTableModel()
{
    // The flag goes up before the wait: the reader looks at it ahead of each file, so the wait
    // covers the file in hand and not the whole queue. The wait itself is needed because the
    // reader posts through this.
    _stop->store(true);
    _readers.waitForDone();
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
    // A full reset, because rows may have moved anywhere; until endResetModel() the two lookups
    // are out of step with each other.
    beginResetModel();
    const QVector<Media> &list = _list.mediaList();
    _keys.resize(list.size());
    _rowOfKey.clear();
    _rowOfKey.reserve(list.size());
    for (int row = 0; row < list.size(); ++row) {
        _keys[row] = list[row].urlString();
        // When two entries share a key the later row wins, so a key leads to one row only.
        _rowOfKey.insert(_keys[row], row);
    }
    endResetModel();
    // Has to follow the loop above, since it pairs _keys[row] with list[row].
    readMissingFacts();
}

// Gathers the recordings without current facts and hands them to the reader as one task. _keys
// must match the media list row for row here.
void RecordingsTableModel::readMissingFacts()
{
    const QVector<Media> &list = _list.mediaList();
    QVector<QPair<QString, Media>> wanted;
    for (int row = 0; row < list.size(); ++row) {
        const QString &key = _keys[row];
        // Already queued or being read. Without this test a second reload() would read the same
        // files again, and so would a key listed twice.
        if (_reading.contains(key))
            continue;
        const auto known = _facts.constFind(key);
        // Stored facts count only while describe() accepts the listed recording; otherwise the
        // file is read again and takeFacts() replaces the entry.
        if (known != _facts.cend() && known->describe(list[row]))
            continue;
        _reading.insert(key);
        wanted.append({key, list[row]});
    }
    if (wanted.isEmpty())
        return;
    // Copies for the reader thread, so that it uses no field of the model. A reader set later
    // applies from the next task on.
    const std::function<RecordingFacts(const Media &)> read = _readFacts ? _readFacts : RecordingFacts::read;
    const std::shared_ptr<std::atomic<bool>> stop = _stop;
    // The model waits for its reader before it goes, so the batches posted reach it or are
    // dropped with it.
    const auto post = [this](QVector<QPair<QString, RecordingFacts>> batch) {
        // Queued, so takeFacts() runs in the model's thread and _facts and _reading need no lock.
        QMetaObject::invokeMethod(this, [this, batch] { takeFacts(batch); }, Qt::QueuedConnection);
    };
    _readers.start([wanted, read, stop, post] {
        QVector<QPair<QString, RecordingFacts>> batch;
        QElapsedTimer sincePost;
        sincePost.start();
        for (const auto &[key, media] : wanted) {
            if (stop->load())
                return;
            batch.append({key, read(media)});
            // Tested after each file: with files that take 40 ms each, the fourth brings the time
            // to 160 ms and four facts go over together. A single slow file is posted as soon as
            // it is read.
            if (sincePost.elapsed() >= kFactsBatchMSecs) {
                post(std::move(batch));
                // A moved-from vector has no guaranteed content, so it is emptied before it is
                // used again.
                batch.clear();
                sincePost.restart();
            }
        }
        // Posts the remainder. It is empty when the last file has just set off a post; takeFacts()
        // then only emits factsArrived().
        post(std::move(batch));
    });
}

void RecordingsTableModel::takeFacts(const QVector<QPair<QString, RecordingFacts>> &batch)
{
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const auto &[key, facts] : batch) {
        _reading.remove(key);
        _facts.insert(key, facts);
        // The recording may have left the list while it was read; its facts are kept all the same,
        // but no row needs painting.
        const int row = _rowOfKey.value(key, -1);
        if (row >= 0) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    // One signal spans the lowest to the highest row touched: facts for rows 7, 2 and 5 announce
    // rows 2 to 7, including those in between that did not change.
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1), {Qt::DecorationRole, Qt::ToolTipRole, DamagedRole});
    // Sent once the whole batch is in _facts and out of _reading, so listeners that call facts()
    // or factsPending() get the new state.
    emit factsArrived();
}

std::optional<RecordingFacts> RecordingsTableModel::facts(int row) const
{
    if (row < 0 || row >= _keys.size() || row >= _list.mediaList().size())
        return std::nullopt;
    const auto known = _facts.constFind(_keys[row]);
    // Facts that no longer describe the listed recording are treated as not known.
    if (known == _facts.cend() || !known->describe(_list.mediaList()[row]))
        return std::nullopt;
    return *known;
}

QString RecordingsTableModel::damageText(const MP4Damage &frontDamage, const MP4Damage &rearDamage)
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
    const QString front = text(frontDamage);
    const QString rear = text(rearDamage);
    // With one damaged side only, front damage is given without a label, while rear damage is
    // marked as such; both together take a line each.
    if (front.isEmpty() || rear.isEmpty())
        return front.isEmpty() ? (rear.isEmpty() ? QString() : tr("Rear: %1").arg(rear)) : front;
    return tr("Front: %1").arg(front) + QLatin1Char('\n') + tr("Rear: %1").arg(rear);
}

QString RecordingsTableModel::recordingKey(int row) const
{
    if (row < 0 || row >= _keys.size())
        return QString();
    return _keys[row];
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
    for (const QString &key : _checked) {
        // Checks of recordings that are not listed at the moment stay in _checked and are passed
        // over here.
        const int row = _rowOfKey.value(key, -1);
        if (row >= 0)
            rows.append(row);
    }
    // A QSet has no useful order, so the rows are sorted afterwards.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool RecordingsTableModel::hasCheckedRows() const
{
    return std::any_of(_checked.cbegin(), _checked.cend(), [this](const QString &key) { return _rowOfKey.contains(key); });
}

bool RecordingsTableModel::isChecked(int row) const
{
    const QString key = recordingKey(row);
    return !key.isEmpty() && _checked.contains(key);
}

void RecordingsTableModel::setChecked(int row, bool checked)
{
    const QString key = recordingKey(row);
    // An unchanged state ends here, so the two signals below go out only for a real change.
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
    // Counted from _keys, which changes only inside the reset in reload(), so views never see the
    // count move without a signal. A valid parent has no children in a flat table.
    return parent.isValid() ? 0 : int(_keys.size());
}

int RecordingsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RecordingsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _keys.size() || index.row() >= _list.mediaList().size())
        return QVariant();
    const Media &media = _list.mediaList().at(index.row());
    const auto column = Column(index.column());

    // Damage shows once the row's facts are in; until then the row looks whole.
    const auto damaged = [&] {
        const auto known = _facts.constFind(_keys[index.row()]);
        // The pointer leads into _facts and holds only until that hash changes, so it is used
        // within this call and not kept.
        return known != _facts.cend() && known->damaged() && known->describe(media) ? &*known : nullptr;
    };
    if (role == Qt::ToolTipRole) {
        const RecordingFacts *facts = damaged();
        const QString damage = facts ? damageText(facts->front, facts->rear) : QString();
        return damage.isEmpty() ? objectValue(index.row()) : objectValue(index.row()) + QLatin1Char('\n') + damage;
    }
    if (role == Qt::DecorationRole && column == Column::mode && damaged())
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role == DamagedRole)
        return damaged() != nullptr;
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
        // A negative size means unknown and leaves the cell empty; 0 is a real size and is shown.
        return media.bytes() < 0 ? QString() : displaySize(media.bytes());
    case Column::selection:
        break;
    }
    return QVariant();
}

bool RecordingsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || Column(index.column()) != Column::selection)
        return false;
    if (index.row() >= _keys.size())
        return false;
    // Only Qt::Checked checks the row; a partial check counts as unchecked. The result is true
    // even when the state was already the one asked for.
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
    // The invalid index stands for the empty area of the view, which must accept drops too, above
    // all when the table has no rows.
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
    // Replaces the base class's test of MIME type and action.
    return true;
}

bool RecordingsTableModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    return data && _dropHandler && _dropHandler(data);
}
