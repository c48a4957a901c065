// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InPlaceWrite.h"

#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"
#include "platform/UniqueFd.h"
#include "platform/WriterMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{

// Overwrites a file without changing its inode and undoes an overwrite that was cut short.
// writeInPlace reserves room, has writeBackup save the old bytes behind a text header, then writes
// the new bytes over the file. The backup's name says who wrote it and whether it is complete; its
// header says which file it belongs to and how the finished file looks, which is what
// recoverInPlaceBackup decides by. The order carries the guarantee: the backup is synced and
// renamed before the first byte of the file changes, and the file is synced before the backup
// goes.
constexpr char kPrefix[] = ".inplace~";
constexpr char kUnfinished[] = ".part";
constexpr char kFinished[] = ".bak";
// Must stay a single line ending in a newline: readHeader checks that the file starts with it,
// then skips exactly one line.
constexpr char kMagic[] = "in-place backup 1\n";
// 1 MiB: the largest copy buffer, the most one write call is given, and the distance between two
// Chunk steps.
constexpr qint64 kPiece = 1 << 20;
// The end of the header must lie within these first 65536 bytes. Hex doubles the name and the
// path, so a path of 4000 bytes takes 8000 of them.
constexpr qint64 kHeaderLimit = 64 * 1024;

using posix_io::errnoText;

QString nativeOf(const QByteArray& local)
{
    return posix_io::nativePath(local);
}

// The folder's path as the kernel knows it, for messages and for a backup kept elsewhere.
QByteArray pathOfFolder(int dirFd)
{
    // AT_FDCWD is a marker and not a real descriptor, so /proc/self/fd has no entry for it.
    if (dirFd == AT_FDCWD)
        return QFile::encodeName(QDir::currentPath());
    char buffer[4096];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(dirFd);
    const ssize_t n = ::readlink(self.constData(), buffer, sizeof buffer);
    // readlink cuts a long path silently, so a result that fills the buffer counts as a failure.
    // An empty result leaves the header without a path, and then the backup store cannot be used.
    if (n <= 0 || n >= ssize_t(sizeof buffer) || buffer[0] != '/')
        return {};
    return QByteArray(buffer, n);
}

struct Mark {
    pid_t pid = 0;
    QByteArray machine;
    bool finished = false;
};

// Takes ".inplace~4711~M~k3.bak", with M a valid machine mark, apart into pid 4711, machine M and
// finished. The middle must split into exactly three parts, so no part may hold a "~" itself. mark
// may be null when only the yes or no matters.
bool parseName(const QByteArray& name, Mark* mark)
{
    if (!name.startsWith(kPrefix))
        return false;
    bool finished = false;
    // sizeof counts the closing zero: kPrefix is 10 bytes for 9 characters.
    QByteArray middle = name.mid(qsizetype(sizeof kPrefix) - 1);
    if (middle.endsWith(kFinished)) {
        finished = true;
        middle.chop(qsizetype(sizeof kFinished) - 1);
    } else if (middle.endsWith(kUnfinished)) {
        middle.chop(qsizetype(sizeof kUnfinished) - 1);
    } else {
        return false;
    }
    const QList<QByteArray> parts = middle.split('~');
    if (parts.size() != 3 || !writer_mark::isMachineMark(parts[1]) || parts[2].isEmpty())
        return false;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (mark)
        *mark = {pid_t(pid), parts[1], finished};
    return true;
}

// The header, the old bytes and the new bytes all pass through here, so a writeCall from the
// options can make any of them fail.
bool writeAll(const InPlaceOptions& options, int fd, const char* data, qint64 size)
{
    return posix_io::writeAll(fd, data, size, options.writeCall, kPiece);
}

// Copies size bytes of from, starting at offset, to the position of to.
bool copyRange(int from, off_t offset, int to, qint64 size, const InPlaceOptions& options)
{
    std::vector<char> buffer(size_t(std::min(size, kPiece)));
    for (qint64 done = 0; done < size;) {
        const qint64 piece = std::min(size - done, kPiece);
        // The read names its offset and leaves the position of from alone; the write goes on from
        // the position of to, which the caller must have set. 2.5 MiB go as 1, 1 and 0.5 MiB.
        if (!posix_io::readFullyAt(from, buffer.data(), piece, offset + done) ||
            !writeAll(options, to, buffer.data(), piece))
            return false;
        done += piece;
    }
    return true;
}

// Syncing a file does not make its name last; a rename or removal is only sure to survive a power
// loss once the folder is synced too. The result is not reported.
void syncFolder(int dirFd)
{
    ::fsync(dirFd);
}

// Everything recovery has to know about the write. The sizes start at -1 so that readHeader
// notices a missing line, as 0 is a valid size. Only readHeader fills in length.
struct Header {
    QByteArray name;
    QByteArray path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 oldSize = -1;
    qint64 newSize = -1;
    QByteArray newHash;
    qint64 length = 0; // where the old bytes begin
};

// One "key value" line each, closed by an empty line. Name and path are in hex because a file name
// may hold a newline, which would otherwise end a line or the header early: "ab" becomes 6162.
QByteArray headerBytes(const Header& h)
{
    return QByteArray(kMagic) + "name " + h.name.toHex() + "\npath " + h.path.toHex() +
           "\ndevice " + QByteArray::number(h.device) + "\ninode " + QByteArray::number(h.inode) +
           "\nold-size " + QByteArray::number(h.oldSize) + "\nnew-size " +
           QByteArray::number(h.newSize) + "\nnew-sha256 " + h.newHash.toHex() + "\n\n";
}

bool readHeader(int fd, Header* h)
{
    QByteArray bytes(kHeaderLimit, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    if (n <= 0)
        return false;
    bytes.truncate(n);
    // The first empty line is the header's end, as no value can hold a newline; later ones belong
    // to the old bytes. With end at 300 the old bytes begin at 302.
    const qsizetype end = bytes.indexOf("\n\n");
    if (!bytes.startsWith(kMagic) || end < 0)
        return false;
    h->length = end + 2;
    for (const QByteArray& line : bytes.left(end).split('\n').mid(1)) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            return false;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        // Stays true for an unknown key, so such a line is passed over, while a number that does
        // not parse refuses the whole header.
        bool ok = true;
        if (key == "name")
            h->name = QByteArray::fromHex(value);
        else if (key == "path")
            h->path = QByteArray::fromHex(value);
        else if (key == "device")
            h->device = value.toULongLong(&ok);
        else if (key == "inode")
            h->inode = value.toULongLong(&ok);
        else if (key == "old-size")
            h->oldSize = value.toLongLong(&ok);
        else if (key == "new-size")
            h->newSize = value.toLongLong(&ok);
        else if (key == "new-sha256")
            h->newHash = QByteArray::fromHex(value);
        if (!ok)
            return false;
    }
    // The path may be empty here, as only a backup in the store needs it. Device and inode are
    // compared with the real file by recoverInPlaceBackup.
    return !h->name.isEmpty() && h->oldSize >= 0 && h->newSize >= 0 && !h->newHash.isEmpty();
}

// The backup of one write: its folder and finished name.
struct Backup {
    // Borrowed, not closed here: either the caller's folder or the descriptor that store owns, so
    // it must not outlive them.
    int dirFd = -1;
    UniqueFd store; // the backup store's folder, when the backup went there
    QByteArray name;
    qint64 offset = 0;

    void remove()
    {
        ::unlinkat(dirFd, name.constData(), 0);
        // A backup that came back after a power loss could do harm: once the file was edited it
        // would no longer match the stored hash, and recovery would put the old bytes over the
        // edit.
        syncFolder(dirFd);
    }
};

// Builds the form that parseName reads, so the two must change together. The random part, in base
// 36 and thus without "~", keeps several backups of one process apart.
QByteArray newBackupName(const char* suffix)
{
    return kPrefix + QByteArray::number(qint64(::getpid())) + '~' + writer_mark::thisMachine() +
           '~' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + suffix;
}

// Writes the backup into folder dirFd; 0 or the errno of the failure, with nothing left behind.
int writeBackup(int dirFd, int file, const Header& header, const InPlaceOptions& options,
                Backup& backup)
{
    QByteArray part;
    UniqueFd out;
    // Only a name already taken leads to another try. Any other failure, such as a folder that
    // takes no new file, is returned at once so that writeInPlace can turn to the store.
    for (int attempt = 0; !out.isOpen() && attempt < 100; ++attempt) {
        part = newBackupName(kUnfinished);
        // Mode 0600, because the backup holds the file's content and that file may be closed to
        // other users.
        out = posix_io::createAt(dirFd, part, 0600);
        if (!out.isOpen() && errno != EEXIST)
            return errno;
    }
    if (!out.isOpen())
        return EEXIST;
    const int fd = out.get();
    const auto step = [&](InPlaceStep s) {
        if (options.observer)
            options.observer(s);
    };
    step(InPlaceStep::BackupOpened);
    const QByteArray head = headerBytes(header);
    bool ok = writeAll(options, fd, head.constData(), head.size());
    // The old bytes follow the header.
    ok = ok && copyRange(file, 0, fd, header.oldSize, options);
    // Must come before the rename: otherwise a power loss could leave the finished name on a
    // backup whose bytes never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Kept now, since the close and the unlink below may change errno.
    const int error = errno;
    out.close();
    if (!ok) {
        ::unlinkat(dirFd, part.constData(), 0);
        // 0 would mean success to the caller, so a failure without an errno becomes EIO.
        return error ? error : EIO;
    }
    step(InPlaceStep::BackupWritten);
    // "X.part" has 6 characters and sizeof kUnfinished is 6, so 6 - 6 + 1 leaves "X", which
    // becomes "X.bak".
    const QByteArray finished =
        part.left(part.size() - qsizetype(sizeof kUnfinished) + 1) + kFinished;
    if (::renameat(dirFd, part.constData(), dirFd, finished.constData()) != 0) {
        const int code = errno;
        ::unlinkat(dirFd, part.constData(), 0);
        return code;
    }
    // The finished name has to be on the disk before writeInPlace touches the file, or a power
    // loss could leave a half-written file with no backup to be found.
    syncFolder(dirFd);
    backup.name = finished;
    backup.offset = head.size();
    step(InPlaceStep::BackupPlaced);
    return 0;
}

// Puts the old bytes of the backup back into file.
bool restore(int file, const Backup& backup, qint64 oldSize)
{
    const UniqueFd in(
        ::openat(backup.dirFd, backup.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    // The cut comes after the copy, for new bytes that had made the file longer: with 10 old and
    // 25 new bytes, 10 are copied back and the other 15 cut off. The default options mean the real
    // write call. The backup is only read, so a failed restore can be tried again.
    return ::lseek(file, 0, SEEK_SET) == 0 &&
           copyRange(in.get(), off_t(backup.offset), file, oldSize, InPlaceOptions{}) &&
           ::ftruncate(file, off_t(oldSize)) == 0 && ::fsync(file) == 0;
}

// Empty when a read fails. readHeader refuses an empty stored hash, so such a file never counts as
// finished.
QByteArray hashOfFile(int fd, qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(static_cast<size_t>(kPiece));
    for (qint64 done = 0; done < size;) {
        const qint64 piece = std::min(size - done, kPiece);
        if (!posix_io::readFullyAt(fd, buffer.data(), piece, done))
            return {};
        hash.addData(QByteArrayView(buffer.data(), piece));
        done += piece;
    }
    return hash.result();
}

} // namespace

int recoverInPlaceBackup(int dirFd, const QByteArray& backupName, bool stored)
{
    const UniqueFd in(::openat(dirFd, backupName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Header h;
    struct stat bst {
    };
    // The backup must be exactly header plus old bytes, say 302 + 1000 = 1302; a shorter or longer
    // one is never written over a file.
    if (in.get() < 0 || !readHeader(in.get(), &h) || ::fstat(in.get(), &bst) != 0 ||
        bst.st_size != h.length + h.oldSize)
        return 0;
    // dirFd is the store here and not the file's own folder, so only an absolute path leads back
    // to the file.
    if (stored && !h.path.startsWith('/'))
        return 0;
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const UniqueFd file(stored ? ::open(h.path.constData(), flags)
                               : ::openat(dirFd, h.name.constData(), flags));
    struct stat st {
    };
    // Gone, or another file under the name now: the backup stays for someone to look at.
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        quint64(st.st_dev) != h.device || quint64(st.st_ino) != h.inode)
        return 0;
    // The size is compared first and spares reading a file that cannot match. Both match when the
    // writer was stopped between the sync and the removal of the backup.
    const bool finished = st.st_size == h.newSize && hashOfFile(file.get(), h.newSize) == h.newHash;
    if (!finished) {
        Backup backup;
        backup.dirFd = dirFd;
        backup.name = backupName;
        backup.offset = h.length;
        // On failure the backup stays, so that a later sweep can try again.
        if (!restore(file.get(), backup, h.oldSize))
            return 0;
    }
    ::unlinkat(dirFd, backupName.constData(), 0);
    syncFolder(dirFd);
    return 1;
}

bool isInPlaceBackupName(const QByteArray& name)
{
    return parseName(name, nullptr);
}

// The three results are set only when the name parses, and none of the pointers may be null.
bool parseInPlaceBackupName(const QByteArray& name, pid_t* pid, QByteArray* machine, bool* finished)
{
    Mark mark;
    if (!parseName(name, &mark))
        return false;
    *pid = mark.pid;
    *machine = mark.machine;
    *finished = mark.finished;
    return true;
}

QString inPlaceBackupStore()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset, empty or relative value falls back to the home folder; a relative one would make
    // the store depend on the current folder.
    if (!state.startsWith('/'))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/in-place-backups");
}

void writeInPlace(int dirFd, const QByteArray& name, const QByteArray& bytes,
                  const InPlaceOptions& options)
{
    const QByteArray folder = pathOfFolder(dirFd);
    const QByteArray full = folder.isEmpty()       ? name
                            : folder.endsWith('/') ? folder + name
                                                   : folder + '/' + name;
    const QString cannotCreate = QStringLiteral("ファイル %1 を作成できません。%2");
    const QString cannotWrite = QStringLiteral("ファイル %1 に書き込めません。%2");
    // O_NONBLOCK: a named pipe under the name must not hang the program.
    const UniqueFd file(
        ::openat(dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw FileError(cannotCreate.arg(nativeOf(full), errnoText(errno)));
    struct stat st {
    };
    // By permission bits, not access(): root may write anything, but a read-only file stays
    // unwritten as on Windows.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
        throw FileError(cannotCreate.arg(nativeOf(full), QString()).trimmed());
    // The flag was only for the open; the file is known to be a regular one now, so it is cleared.
    const int fd = file.get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Room for the new bytes first: once the backup is made, the overwrite must not meet a full
    // disk halfway.
    const qint64 size = bytes.size();
    // KEEP_SIZE leaves the file's length as it was, so it still reads as the old file until the
    // overwrite begins. fallocate refuses a length of 0, hence the check.
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0) {
        const int code = errno;
        if (code == ENOSPC || code == EDQUOT)
            throw FileError(cannotWrite.arg(nativeOf(full), errnoText(code)));
        // A file system without reservations (a network share): the free space is looked at,
        // where it is told (an SMB client through FUSE says 0 blocks in all).
        struct statvfs vfs {
        };
        // Only growth needs new room: from 3 to 5 MiB, 2 MiB must be free.
        if (size > st.st_size && ::fstatvfs(fd, &vfs) == 0 && vfs.f_blocks > 0 &&
            qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < size - st.st_size)
            throw FileError(cannotWrite.arg(nativeOf(full), errnoText(ENOSPC)));
    }

    Header header;
    header.name = name;
    header.path = full.startsWith('/') ? full : QByteArray();
    header.device = quint64(st.st_dev);
    header.inode = quint64(st.st_ino);
    header.oldSize = st.st_size;
    header.newSize = size;
    header.newHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);

    // Beside the file where its folder takes one, else in the store, which the next start of
    // either program looks through. Without either the file is not touched.
    Backup backup;
    int code = writeBackup(dirFd, fd, header, options, backup);
    // Any failure beside the file leads here, a full disk as well as a folder without write
    // permission. If the store cannot be opened, code keeps the first failure for the message.
    if (code != 0 && !header.path.isEmpty()) {
        const QString store =
            options.backupStore.isEmpty() ? inPlaceBackupStore() : options.backupStore;
        QDir().mkpath(store);
        backup.store = posix_io::openFolder(store);
        if (backup.store.isOpen()) {
            backup.dirFd = backup.store.get();
            code = writeBackup(backup.dirFd, fd, header, options, backup);
        }
    } else if (code == 0) {
        backup.dirFd = dirFd;
    }
    if (code != 0) {
        ::ftruncate(fd, off_t(st.st_size)); // gives back the room reserved past the end
        throw FileError(QStringLiteral("ファイル %1 の まえの なかみを のこせないので、"
                                       "おきかえませんでした。%2")
                            .arg(nativeOf(full), errnoText(code)));
    }

    const auto step = [&](InPlaceStep s) {
        if (options.observer)
            options.observer(s);
    };
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    // The last piece may be shorter: 2.5 MiB give three Chunk steps. A failed piece ends the loop
    // without one.
    for (qint64 at = 0; ok && at < size; at += kPiece) {
        ok = writeAll(options, fd, bytes.constData() + at, std::min(kPiece, size - at));
        if (ok)
            step(InPlaceStep::Chunk);
    }
    // The cut removes what is left of a longer old file. Only a successful sync lets the backup
    // go.
    ok = ok && ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        // Read before restore, whose own calls may change errno; the message should name the
        // failure of the write.
        const int error = errno;
        // The old bytes go back now; if even that fails, the backup stays for the next run.
        if (restore(fd, backup, st.st_size))
            backup.remove();
        throw FileError(cannotWrite.arg(nativeOf(full), errnoText(error)));
    }
    // A kill between here and the removal loses nothing: recovery finds size and hash as expected
    // and only removes the backup.
    step(InPlaceStep::Synced);
    backup.remove();
    step(InPlaceStep::Done);
}

void writeInPlace(const QString& path, const QByteArray& bytes, const InPlaceOptions& options)
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(path));
    const qsizetype slash = local.lastIndexOf('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d". A path ending in a slash
    // leaves an empty name, which fails to open in the other writeInPlace.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : local.left(slash);
    const UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        throw FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                            .arg(QDir::toNativeSeparators(path), errnoText(errno)));
    }
    writeInPlace(dir.get(), local.mid(slash + 1), bytes, options);
}

int recoverInPlaceWrites(int dirFd)
{
    return temporaries::sweep(dirFd, temporaries::Sweep::InterruptedWrites).recovered;
}

int recoverInPlaceWrites(const QString& folder)
{
    return temporaries::sweep(folder, temporaries::Sweep::InterruptedWrites).recovered;
}

int recoverStoredInPlaceWrites(const QString& store)
{
    return temporaries::sweep(store.isEmpty() ? inPlaceBackupStore() : store,
                              temporaries::Sweep::InterruptedWrites, true)
        .recovered;
}

} // namespace platform
