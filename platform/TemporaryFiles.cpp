// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TemporaryFiles.h"

#include "platform/FileLock.h"
#include "platform/InPlaceWrite.h"
#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>

namespace platform::temporaries
{

namespace
{

// Builds the names of temporaries, recognises them again, and clears a folder of those whose
// writers have ended. The name carries the whole record: what nameFor() joins with tildes,
// isTemporaryName() splits back into a Writer, and sweep() hands that pid and machine to
// writer_mark::isAbandoned(). A sweep lists the folder once, noting locks and temporaries for a
// second pass and finished backups for a third. Names that tell no writer yield an empty Writer,
// which matches no machine and so is judged by age alone.
constexpr char kPrefix[] = ".~";
constexpr char kSuffix[] = ".tmp";
// The names of earlier versions.
constexpr char kGallerioPrefix[] = ".gallerio~";
constexpr char kRecodioMark[] = ".recodio-";
constexpr char kThumbnailPrefix[] = ".gallerio-";
constexpr char kThumbnailSuffix[] = ".png";

// pid~machine~random (this scheme), pid~random and pid~machine~random (Gallerio's before).
bool parseTildes(const QByteArray& middle, bool machineRequired, Writer* writer)
{
    const QList<QByteArray> parts = middle.split('~');
    // With machineRequired, "412~0a1b2c3d4e5f~k9" passes and "412~k9" fails; without it both pass,
    // the second leaving the machine empty. An empty last part is refused either way.
    if (parts.size() < (machineRequired ? 3 : 2) || parts.size() > 3 || parts.back().isEmpty())
        return false;
    if (parts.size() == 3 && !writer_mark::isMachineMark(parts[1]))
        return false;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (writer)
        *writer = {pid_t(pid), parts.size() == 3 ? parts[1] : QByteArray()};
    return true;
}

bool between(const QByteArray& name, const char* prefix, const char* suffix, QByteArray& middle)
{
    const QByteArrayView p(prefix);
    const QByteArrayView s(suffix);
    // The length test comes first so that prefix and suffix cannot overlap and the middle is never
    // empty.
    if (name.size() <= p.size() + s.size() || !name.startsWith(p) || !name.endsWith(s))
        return false;
    middle = name.mid(p.size(), name.size() - p.size() - s.size());
    return true;
}

bool isAlphanumeric(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// A lock or a temporary that a sweep may take: the folder entry and what it is.
struct Found {
    QByteArray name;
    bool lock = false;
};

} // namespace

QByteArray nameFor(pid_t pid, const QByteArray& machine)
{
    // Base 36 gives only digits and lower-case letters, so the random part can never add a tilde
    // that parseTildes() would split at.
    return kPrefix + QByteArray::number(qint64(pid)) + '~' + machine + '~' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kSuffix;
}

QByteArray newName()
{
    return nameFor(posix_io::thisProcess(), writer_mark::thisMachine());
}

bool isTemporaryName(const QByteArray& name, Writer* writer)
{
    QByteArray middle;
    if (between(name, kPrefix, kSuffix, middle))
        return parseTildes(middle, true, writer);
    if (between(name, kGallerioPrefix, kSuffix, middle))
        return parseTildes(middle, false, writer);
    // Recodio's: "." page ".recodio-" pid "-" machine "-" letters, or without pid and machine.
    const qsizetype at = name.lastIndexOf(kRecodioMark);
    // An index of 1 would mean an empty page name, and -1 that the mark is absent. The sizeof
    // below counts the closing zero byte, hence the - 1.
    if (name.startsWith('.') && at > 1) {
        const QList<QByteArray> parts =
            name.mid(at + qsizetype(sizeof kRecodioMark) - 1).split('-');
        bool ok = false;
        // Only the three-part form tells a writer: "77-abc-XY" gives pid 77 and machine "abc". Any
        // other form still counts as a temporary, but with an empty Writer.
        const qint64 pid = parts.size() == 3 ? parts[0].toLongLong(&ok) : 0;
        if (writer)
            *writer = ok && pid > 0 ? Writer{pid_t(pid), parts[1]} : Writer{};
        return true;
    }
    // The thumbnail store's, from a QTemporaryFile template: six letters or digits.
    if (between(name, kThumbnailPrefix, kThumbnailSuffix, middle) && middle.size() == 6 &&
        isAlphanumeric(middle)) {
        if (writer)
            *writer = {};
        return true;
    }
    return false;
}

UniqueFd create(int dirFd, QByteArray& name, unsigned mode)
{
    // Only a name clash is worth another try with a new random part; any other error returns at
    // once with its errno. After a failure, name still holds the last name tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = newName();
        UniqueFd fd = posix_io::createAt(dirFd, name, int(mode));
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

Swept sweep(int dirFd, Sweep what, bool backupStore)
{
    Swept swept;
    const bool everything = what == Sweep::Everything;
    // Made at most once per sweep and only when needed, since building the clock writes and
    // removes a probe file in the folder.
    std::optional<writer_mark::ServerClock> clock;
    const auto serverNow = [&] {
        if (!clock)
            clock.emplace(dirFd);
        return clock->now();
    };
    // A live run (another window on the same folder, another machine on a shared drive) is still
    // writing it. Another machine's is judged by the file server's clock.
    const auto abandoned = [&](pid_t pid, const QByteArray& machine, qint64 mtimeSec) {
        const bool foreign = machine != writer_mark::thisMachine();
        // For this machine's own files the 0 tells isAbandoned() to read the local clock, which
        // spares the probe.
        return writer_mark::isAbandoned(pid, machine, time_t(mtimeSec), foreign ? serverNow() : 0);
    };
    QList<QByteArray> finishedBackups;
    QList<Found> found;
    posix_io::forEachEntry(dirFd, [&](const posix_io::FolderEntry& entry) {
        const QByteArray name(entry.name, qsizetype(entry.length));
        // Returning true goes on to the next entry; visible files are never considered.
        if (name[0] != '.')
            return true;
        if (everything && FileLock::isLockName(name)) {
            found.append({name, true});
            return true;
        }
        pid_t pid = 0;
        QByteArray machine;
        bool finished = false;
        if (parseInPlaceBackupName(name, &pid, &machine, &finished)) {
            const std::optional<posix_io::EntryStat> st = posix_io::statAt(dirFd, name);
            if (!st || !st->stamp.regular || !abandoned(pid, machine, st->stamp.mtimeSec))
                return true;
            // An unfinished backup is deleted here and not counted in removed. A finished one may
            // still be needed to restore its file, so it waits for recoverInPlaceBackup() after
            // the listing.
            if (finished)
                finishedBackups << name;
            else
                posix_io::removeAt(dirFd, name);
            return true;
        }
        if (everything && isTemporaryName(name))
            found.append({name, false});
        return true;
    });
    // Looked at after the listing, which the removals would otherwise disturb.
    for (const Found& f : found) {
        // Read afresh, because the entry may have gone or been written to since it was listed.
        const std::optional<posix_io::EntryStat> st = posix_io::statAt(dirFd, f.name);
        if (!st)
            continue;
        if (f.lock) {
            // A lock is held for milliseconds: one a minute old was left by a killed save.
            if (st->stamp.mtimeSec >= serverNow() - 60)
                continue;
            // A lock may be a folder, which can be removed only once it is empty, so its owner
            // file goes first.
            if (st->stamp.folder)
                posix_io::removeAt(dirFd, f.name + "/owner");
            if (posix_io::removeAt(dirFd, f.name, st->stamp.folder) == 0)
                ++swept.removed;
            continue;
        }
        if (!st->stamp.regular)
            continue;
        Writer writer;
        // Found keeps only the name, so the writer is parsed again. An empty Writer counts as
        // another machine's, and its pid is then never looked at.
        isTemporaryName(f.name, &writer);
        if (abandoned(writer.pid, writer.machine, st->stamp.mtimeSec) &&
            posix_io::removeAt(dirFd, f.name) == 0)
            ++swept.removed;
    }
    for (const QByteArray& name : finishedBackups)
        swept.recovered += recoverInPlaceBackup(dirFd, name, backupStore);
    return swept;
}

Swept sweep(const QString& folder, Sweep what, bool backupStore)
{
    const UniqueFd dir = posix_io::openFolder(QDir::fromNativeSeparators(folder));
    // A folder that cannot be opened gives zero counts, the same as one with nothing to sweep.
    if (!dir.isOpen())
        return {};
    return sweep(dir.get(), what, backupStore);
}

} // namespace platform::temporaries
