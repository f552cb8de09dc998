/*
 * Copies a card's recordings into dated archive folders and records their hashes in the index. run
 * lists the files, plan adds up the work, and runAll passes each file to fileOne, which compares
 * it with one already there or copies it under a temporary name, hashes the copy and renames it. A
 * step that returns false ends the run, with the reason in result. The buffer, counters and hashes
 * are shared by all steps, so one Importer serves one run on one thread.
 */
#include "ArchiveImport.h"

#include "ArchiveFolder.h"
#include "MediaListService.h"
#include "RenameWithoutReplacing.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Cancel is looked at between pieces of this size, 524288 bytes.
constexpr int64_t kChunk = 512 << 10;
// Room kept free for the index beside the copies.
constexpr int64_t kSpareBytes = 8 << 20;
// removeStaleTemps spells this suffix out in its own patterns, so they have to change together.
const char kTempSuffix[] = ".tandem-part";

// Closes its descriptor at the end of the scope, on every way out. It cannot be copied: two owners
// would close the same number twice, and by then it might belong to another file.
class Fd
{
public:
    explicit Fd(int fd = -1) : _fd(fd) {}
    ~Fd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return _fd; }
    // Hands the descriptor over without closing it, for a caller that needs the outcome of close.
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }

private:
    int _fd;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads all of count bytes unless the file ends or fails first.
ssize_t readFully(int fd, char *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // At the end of the file the bytes so far are returned, so callers see a short last piece
        // and then 0.
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool writeFully(int fd, const char *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // A write may take only part of the bytes, so the loop goes on from where it got to. After
        // a failure errno still holds the reason, which the caller reads.
        const ssize_t n = ::write(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += size_t(n);
    }
    return true;
}

QString hexOf(const unsigned char *digest, unsigned length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// Temporary files of imports that ended without cleaning up (killed, or the machine stopped):
// those of a process still running belong to an import going on beside this one.
void removeStaleTemps(const QString &root)
{
    // Fits the names copy makes: ".clip.mp4.4242-3.tandem-part" belongs to process 4242.
    static const QRegularExpression owner(QStringLiteral("\\.(\\d+)-\\d+\\.tandem-part$"));
    QDirIterator it(root, {QStringLiteral("*.tandem-part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch match = owner.match(path);
        const pid_t pid = match.hasMatch() ? pid_t(match.captured(1).toLongLong()) : 0;
        // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH means it is
        // gone; a refusal for lack of rights means it runs under another user, and its file stays.
        // Numbers of 0 and below are caught first because kill takes them for groups of processes.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
            QFile::remove(path);
    }
}

struct Item {
    QString source;
    QString folder;  // absolute
    QString name;
    // The size when the files were listed; copy compares against it to notice a file that changed
    // since.
    int64_t size = 0;
};

class Importer
{
public:
    Importer(const QString &root, const std::atomic<bool> *cancel, const ArchiveImport::Progress &progress)
        : _root(root), _cancel(cancel), _progress(progress), _buffer(kChunk, Qt::Uninitialized)
    {
        _clock.start();
    }

    ArchiveImportResult result;
    QHash<QString, QString> hashes;  // by path relative to the archive
    ArchiveIndex index;

    // Without a flag the work cannot be cancelled. The flag stays the caller's and must outlive
    // the import.
    bool cancelled() const { return _cancel && _cancel->load(); }

    void plan(const QVector<Item> &items)
    {
        _items = items;
        // Each file counts twice, once for reading it from the card and once for reading the
        // archive's copy. Files of 100 and 50 MB make a total of 300.
        for (const Item &item : items)
            _total += 2 * item.size;
        _files = int(items.size());
        report();
    }

    void runAll()
    {
        for (const Item &item : std::as_const(_items)) {
            if (cancelled()) {
                result.cancelled = true;
                return;
            }
            const int64_t before = _done;
            if (!fileOne(item))
                return;
            // Some ways through read less than planned: a conflict of size reads nothing, and a
            // hash known to the index saves one reading. Setting the count to the file's full
            // share keeps the total right: from 300, a file of 100 always ends at 500.
            _done = before + 2 * item.size;
            ++_filesDone;
            report();
        }
    }

    // The digest of a file, counting its bytes as done; empty on a read failure or a Cancel.
    QString hashFile(const QString &path, int *error = nullptr)
    {
        // Progress reports name this file from here on.
        _file = path;
        const QByteArray name = QFile::encodeName(path);
        Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            if (error)
                *error = errno;
            return QString();
        }
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
        for (;;) {
            // A Cancel gives the same empty string as a failure and leaves error alone, so callers
            // ask cancelled() to tell them apart.
            if (cancelled())
                return QString();
            const ssize_t n = readFully(fd.get(), _buffer.data(), size_t(kChunk));
            if (n < 0) {
                if (error)
                    *error = errno;
                return QString();
            }
            if (n == 0)
                break;
            EVP_DigestUpdate(context.get(), _buffer.constData(), size_t(n));
            advance(n);
        }
        // The array has room for the longest digest OpenSSL makes; length says how much is used,
        // 32 bytes for SHA-256, or 64 hex digits.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(context.get(), digest, &length);
        return hexOf(digest, length);
    }

private:
    void advance(int64_t bytes)
    {
        _done += bytes;
        report();
    }

    void report()
    {
        if (!_progress)
            return;
        ArchiveImportProgress p;
        // A file compared after its copy lost the rename is read more often than planned, so the
        // count is held at the total.
        p.bytesDone = std::min(_done, _total);
        p.bytesTotal = _total;
        p.filesDone = _filesDone;
        p.filesTotal = _files;
        const double seconds = _clock.elapsed() / 1000.0;
        // Assumes the speed so far goes on: 300 of 900 MB in 30 seconds leaves 600 × 30 / 300 = 60
        // seconds. The first second is too short to judge by, and a count of 0 would divide by
        // zero.
        if (seconds >= 1 && p.bytesDone > 0)
            p.secondsLeft = (p.bytesTotal - p.bytesDone) * seconds / double(p.bytesDone);
        p.file = _file;
        _progress(p);
    }

    // Returns false so that a step can record its error and end the run in one statement.
    bool stop(const QString &error)
    {
        result.ok = false;
        result.error = error;
        return false;
    }

    QString relative(const QString &path) const { return archive::relativePath(_root, path); }

    // Skips, copies or sets aside one file; false when the import has to stop.
    bool fileOne(const Item &item)
    {
        const QString target = QDir(item.folder).filePath(item.name);
        const QFileInfo existing(target);
        if (existing.exists())
            return compareWith(item, existing);
        if (!QDir().mkpath(item.folder))
            return stop(QString("cannot create the folder '%1'").arg(item.folder));
        return copy(item, target);
    }

    // A file of the same name is there: the same bytes are skipped, others left alone and reported.
    bool compareWith(const Item &item, const QFileInfo &existing)
    {
        const QString rel = relative(existing.filePath());
        // Files of different sizes cannot hold the same bytes, so neither is read. A conflict
        // returns true: the import goes on with the next file.
        if (existing.size() != item.size) {
            result.conflicts.append(rel);
            return true;
        }
        int error = 0;
        const QString source = hashFile(item.source, &error);
        // The comma expression notes the Cancel and yields false, so a Cancel ends the run without
        // an error text.
        if (source.isEmpty())
            return cancelled() ? (result.cancelled = true, false) : stop(cardError(item.source, error));
        // A hash the index holds for this path, size and time saves reading the archive's file.
        QString kept = index.fileHash(rel, existing.size(), existing.lastModified().toMSecsSinceEpoch());
        if (kept.isEmpty()) {
            kept = hashFile(existing.filePath(), &error);
            if (kept.isEmpty())
                return cancelled() ? (result.cancelled = true, false)
                                   : stop(QString("cannot read '%1': %2").arg(existing.filePath(), errorText(error)));
        }
        // This is the hash of the archive's file, not the card's, so it is right for the index
        // even when the two differ.
        hashes.insert(rel, kept);
        if (kept == source)
            ++result.skipped;
        else
            result.conflicts.append(rel);
        return true;
    }

    static QString cardError(const QString &source, int error)
    {
        const QString why = error ? errorText(error) : QStringLiteral("it ended early");
        return QString("cannot read '%1' (%2); was the card removed?").arg(source, why);
    }

    QString diskFull(const QString &folder, int64_t free, int64_t needed) const
    {
        // Free space is rounded down and the need rounded up, so the two numbers do not look equal
        // when space is short: 8 MB and one byte are shown as 9.
        return QString("the archive's disk is full: %1 MB free in '%2', %3 MB needed")
            .arg(free >> 20)
            .arg(folder)
            .arg((needed + (1 << 20) - 1) >> 20);
    }

    bool copy(const Item &item, const QString &target)
    {
        struct statvfs space;
        // If the free space cannot be learnt the copy is tried anyway, and a full disk then shows
        // up in writeFailed.
        if (::statvfs(QFile::encodeName(item.folder).constData(), &space) == 0) {
            const int64_t free = int64_t(space.f_bavail) * int64_t(space.f_frsize);
            if (free < item.size + kSpareBytes)
                return stop(diskFull(item.folder, free, item.size + kSpareBytes));
        }
        _file = item.source;
        const QByteArray sourceName = QFile::encodeName(item.source);
        Fd in(::open(sourceName.constData(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0)
            return stop(cardError(item.source, errno));
        // Asked of the open file, so size and times belong to the very file being read.
        struct stat sourceStat;
        if (::fstat(in.get(), &sourceStat) != 0)
            return stop(cardError(item.source, errno));
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

        // The temporary file lies in the target's folder because a rename works only within one
        // file system. Process id and sequence number keep imports running side by side from using
        // the same name.
        const QString temp = QDir(item.folder).filePath(
            QStringLiteral(".%1.%2-%3%4").arg(item.name).arg(::getpid()).arg(++_sequence).arg(QLatin1String(kTempSuffix)));
        const QByteArray tempName = QFile::encodeName(temp);
        Fd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.get() < 0)
            return stop(QString("cannot write in '%1': %2").arg(item.folder, errorText(errno)));
        // From here every way out but the rename takes the temporary file away.
        struct TempGuard {
            QByteArray name;
            bool keep = false;
            ~TempGuard()
            {
                if (!keep)
                    ::unlink(name.constData());
            }
        } guard{tempName};

        int64_t copied = 0;
        for (;;) {
            if (cancelled()) {
                result.cancelled = true;
                return false;
            }
            const ssize_t n = readFully(in.get(), _buffer.data(), size_t(kChunk));
            if (n < 0)
                return stop(cardError(item.source, errno));
            if (n == 0)
                break;
            if (!writeFully(out.get(), _buffer.constData(), size_t(n)))
                return writeFailed(item, errno);
            copied += n;
            advance(n);
        }
        // Fewer or more bytes than the file had when opened or when listed mean it is not the
        // recording that was planned. Error 0 makes the message say that it ended early.
        if (copied != int64_t(sourceStat.st_size) || copied != item.size)
            return stop(cardError(item.source, 0));
        // The copy reaches the disk before it takes its name, so a power cut cannot leave an
        // empty file under it.
        if (::fdatasync(out.get()) != 0)
            return writeFailed(item, errno);
        // Set after the last write, which would change the modification time again, and before the
        // close, since futimens needs the descriptor.
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(out.get(), times);
        // Some file systems report a failed write only on close, so its result is checked here
        // instead of being lost in Fd's destructor.
        if (::close(out.release()) != 0)
            return writeFailed(item, errno);

        int error = 0;
        // The hash is taken from the copy as it reads back, while it still has its temporary name;
        // a failure here leaves nothing under the final one.
        const QString digest = hashFile(temp, &error);
        if (digest.isEmpty())
            return cancelled() ? (result.cancelled = true, false)
                               : stop(QString("cannot read back '%1': %2").arg(temp, errorText(error)));
        const QString rel = relative(target);
        // The rename refuses a name that has appeared since fileOne looked. compareWith then
        // decides between skipped and conflict, and the guard removes this copy.
        if (!renameWithoutReplacing(temp, target)) {
            // Another import filed the same recording meanwhile.
            if (QFileInfo::exists(target))
                return compareWith(item, QFileInfo(target));
            return stop(QString("cannot rename '%1' to '%2': %3").arg(temp, target, errorText(errno)));
        }
        guard.keep = true;
        hashes.insert(rel, digest);
        ++result.copied;
        result.bytesCopied += copied;
        return true;
    }

    bool writeFailed(const Item &item, int error)
    {
        // A used-up quota counts as a full disk. The free space is asked for again because it has
        // changed since the check before the copy.
        if (error == ENOSPC || error == EDQUOT) {
            struct statvfs space;
            int64_t free = 0;
            if (::statvfs(QFile::encodeName(item.folder).constData(), &space) == 0)
                free = int64_t(space.f_bavail) * int64_t(space.f_frsize);
            return stop(diskFull(item.folder, free, item.size));
        }
        return stop(QString("cannot write '%1' in '%2': %3").arg(item.name, item.folder, errorText(error)));
    }

    QString _root;
    const std::atomic<bool> *_cancel;
    ArchiveImport::Progress _progress;
    QByteArray _buffer;
    QVector<Item> _items;
    int64_t _total = 0;
    int64_t _done = 0;
    int _files = 0;
    int _filesDone = 0;
    int _sequence = 0;
    QElapsedTimer _clock;
    QString _file;
};

QString localPathOf(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

}  // namespace

QString ArchiveImport::sha256(const QString &path, const std::atomic<bool> *cancel)
{
    // Borrows only the hashing: with no root, index or progress set, hashFile touches nothing but
    // the file it reads.
    Importer importer(QString(), cancel, {});
    return importer.hashFile(path);
}

ArchiveImportResult ArchiveImport::run(const QString &card, const QString &root, const std::atomic<bool> *cancel,
                                       const Progress &progress)
{
    Importer importer(QDir(root).absolutePath(), cancel, progress);
    ArchiveImportResult &result = importer.result;
    // For failures before the first copy, when there is nothing yet to put into the index.
    const auto fail = [&](const QString &error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    const QFileInfo cardInfo(card);
    if (!cardInfo.exists())
        return fail(QString("no such card or folder: %1").arg(card));
    if (!QDir().mkpath(root))
        return fail(QString("cannot create the archive folder '%1'").arg(root));
    QString error;
    // Opened before any copying, so an index that cannot be used stops the import while the
    // archive has no new files. compareWith also needs it open.
    if (!importer.index.open(archive::indexFile(root), &error))
        return fail(QString("cannot open the index: %1").arg(error));
    // Done before the copies, so the space of abandoned files is free again when copy checks the
    // disk.
    removeStaleTemps(root);

    MediaListService catalogue;
    catalogue.add(cardInfo.absoluteFilePath());
    QVector<Item> items;
    for (const Media &media : catalogue.mediaList()) {
        const QString folder = QDir(root).absoluteFilePath(archive::datedFolder(media.date()));
        QStringList files{localPathOf(media.url())};
        // The rear file goes into the same dated folder as the front one, and is left out when it
        // is named but not there.
        if (!media.rearPath().isEmpty() && QFileInfo::exists(media.rearPath()))
            files.append(media.rearPath());
        for (const QString &file : std::as_const(files)) {
            const QFileInfo info(file);
            items.append({info.absoluteFilePath(), folder, info.fileName(), info.size()});
        }
    }
    // The totals have to be known before the first file, or progress would have nothing to measure
    // against.
    importer.plan(items);
    importer.runAll();

    // What was filed goes into the index even when the import stopped part-way.
    result.index = syncArchiveIndex(importer.index, QDir(root).absolutePath(), nullptr, importer.hashes);
    // An error from the import itself is kept; the index's error is reported only when there was
    // none.
    if (!result.index.ok && result.ok) {
        result.ok = false;
        result.error = QString("cannot update the index: %1").arg(result.index.error);
    }
    return result;
}
