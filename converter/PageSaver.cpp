// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageSaver.h"

#include "platform/FileError.h"
#include "platform/InPlaceWrite.h"
#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodio
{

namespace
{

using platform::posix_io::errnoText;
using platform::posix_io::nativePath;

const QByteArray kMark = ".recodio-";

// ".recodio-" then the process and the machine, then mkostemp's letters.
QByteArray temporaryMark()
{
    return kMark + QByteArray::number(qint64(::getpid())) + '-' +
           platform::writer_mark::thisMachine() + "-XXXXXX";
}

// A marked temporary is left over once its run has ended (the rule of every marked temporary of
// ours); a name of the older form, without process and machine, only when a day old.
bool leftOver(const char* name, const struct stat& st)
{
    const QByteArray n(name);
    if (!n.startsWith('.'))
        return false;
    const qsizetype at = n.lastIndexOf(kMark);
    if (at <= 1 || !S_ISREG(st.st_mode))
        return false;
    const QList<QByteArray> parts = n.mid(at + kMark.size()).split('-');
    bool ok = false;
    const qint64 pid = parts.size() == 3 ? parts[0].toLongLong(&ok) : 0;
    if (!ok || pid <= 0)
        return platform::writer_mark::isAbandoned(0, QByteArray(), st.st_mtim.tv_sec);
    return platform::writer_mark::isAbandoned(pid_t(pid), parts[1], st.st_mtim.tv_sec);
}

platform::ReplacementDigest digestOf(const QByteArray& bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

// The bytes of name in the open folder, never through a link; empty when it cannot be read.
QByteArray contentOf(int folder, const QByteArray& name, bool& ok)
{
    ok = false;
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A FUSE client keeps the size it knew for a while, and reads no further: it is asked anew.
    struct statx fresh {
    };
    ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh);
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = platform::posix_io::readSome(fd, buffer, sizeof buffer);
        if (n < 0)
            break;
        if (n == 0) {
            ok = true;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace

int PageSaver::removeLeftovers(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            leftOver(entry->d_name, st) && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

PageSaver::~PageSaver()
{
    discard();
}

QString PageSaver::writablePage(const QString& path, struct stat& st, int& folder) const
{
    folder = -1;
    QString page;
    if (m_tree.isEmpty()) {
        // A link is followed: the page it points to is replaced and the link stays a link.
        page = QFileInfo(path).canonicalFilePath();
        if (page.isEmpty())
            throw platform::FileError(
                QStringLiteral("ファイル %1 がありません。").arg(nativePath(path)));
        folder = ::open(QFile::encodeName(QFileInfo(page).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        // In a tree the page is reached from the tree's folder one folder at a time, never
        // through a link, so that a folder or page swapped for a link since it was read cannot
        // lead the write out of the tree.
        page = QDir::cleanPath(path);
        if (!page.startsWith(m_tree + QLatin1Char('/')))
            throw platform::FileError(
                QStringLiteral("ファイル %1 はフォルダの外にあります。").arg(nativePath(path)));
        folder = ::open(QFile::encodeName(m_tree).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat tree;
        if (folder >= 0 && m_treeInode != 0 &&
            (::fstat(folder, &tree) != 0 || quint64(tree.st_dev) != m_treeDevice ||
             quint64(tree.st_ino) != m_treeInode)) {
            ::close(folder);
            folder = -1;
            errno = ELOOP;
        }
        const QStringList steps = page.mid(m_tree.size() + 1).split(QLatin1Char('/'));
        for (qsizetype i = 0; folder >= 0 && i + 1 < steps.size(); ++i) {
            const int next = ::openat(folder, QFile::encodeName(steps[i]).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
    }
    if (folder < 0)
        throw platform::FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                                      .arg(nativePath(path), errnoText(errno)));
    if (::fstatat(folder, QFile::encodeName(QFileInfo(page).fileName()).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        ::close(folder);
        throw platform::FileError(
            QStringLiteral("ファイル %1 がありません。").arg(nativePath(path)));
    }
    // By permission bits, not access(): root may write anything, but a read-only page stays
    // unwritten.
    if (!(st.st_mode & S_IWUSR)) {
        ::close(folder);
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。").arg(nativePath(page)));
    }
    return page;
}

QByteArray PageSaver::writeTemporary(int folder, const QString& page, const struct stat& st,
                                     const std::function<bool(int)>& write, bool& abandoned,
                                     platform::ReplacementDigest& digest, bool digestKnown)
{
    abandoned = false;
    QByteArray name = '.' + QFile::encodeName(QFileInfo(page).fileName()) + temporaryMark();
    const int fd = createTemporary(folder, name);
    if (fd < 0) {
        const int error = errno;
        // The folder cannot take a new file, but the page itself may be writable.
        if ((error == EACCES || error == EPERM) &&
            ::faccessat(folder, QFile::encodeName(QFileInfo(page).fileName()).constData(), W_OK,
                        AT_SYMLINK_NOFOLLOW) == 0)
            return {};
        throw platform::FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                                      .arg(nativePath(page), errnoText(error)));
    }
    errno = 0;
    bool ok = write(fd);
    abandoned = !ok && errno == 0;
    ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    // Only root can give a file away; the page keeps its owner and group then.
    if (ok && ::geteuid() == 0)
        ok = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    if (ok && !digestKnown) {
        const std::optional<platform::ReplacementDigest> read = platform::digestOf(fd);
        ok = read.has_value();
        if (ok)
            digest = *read;
    }
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlinkat(folder, name.constData(), 0);
        if (abandoned)
            return {};
        throw platform::FileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                                      .arg(nativePath(page), errnoText(error)));
    }
    return name;
}

bool PageSaver::samePage(const QString& page, int folder, const struct stat& st,
                         const PageReader::Stamp& stamp)
{
    // The name now holds another file than the one read (or a link): it is left as it is.
    if (st.st_dev == stamp.device && st.st_ino == stamp.inode)
        return true;
    ::close(folder);
    m_changed << page;
    return false;
}

// In place, with the old bytes kept in a marked backup until the new ones are synced; in the folder
// already checked against the walk, never through a link. Closes folder.
void PageSaver::writeInPlaceIn(int folder, const QString& page, const QByteArray& bytes) const
{
    try {
        platform::writeInPlace(folder, QFile::encodeName(QFileInfo(page).fileName()), bytes,
                               m_inPlace);
    } catch (...) {
        ::close(folder);
        throw;
    }
    ::close(folder);
}

void PageSaver::stage(const QString& path, const PageReader::Stamp& stamp, const QByteArray& bytes)
{
    struct stat st;
    int folder = -1;
    const QString page = writablePage(path, st, folder);
    if (!samePage(page, folder, st, stamp))
        return;
    // A rename would break the link between the names of the page.
    if (st.st_nlink > 1) {
        writeInPlaceIn(folder, page, bytes);
        return;
    }
    bool abandoned = false;
    QByteArray temporary;
    platform::ReplacementDigest digest = digestOf(bytes);
    try {
        temporary = writeTemporary(
            folder, page, st, [&](int fd) { return platform::posix_io::writeAll(fd, bytes); },
            abandoned, digest, true);
    } catch (...) {
        ::close(folder);
        throw;
    }
    if (temporary.isEmpty()) {
        if (abandoned) {
            ::close(folder);
            throw platform::FileError(
                QStringLiteral("ファイル %1 に書き込めません。").arg(nativePath(page)));
        }
        writeInPlaceIn(folder, page, bytes);
        return;
    }
    m_staged.append({page, temporary, folder, stamp, digest});
}

PageSaver::Streamed PageSaver::stageStream(const QString& path, const PageReader::Stamp& stamp,
                                           const std::function<bool(int)>& write)
{
    struct stat st;
    int folder = -1;
    const QString page = writablePage(path, st, folder);
    if (!samePage(page, folder, st, stamp))
        return Streamed::Staged;
    if (st.st_nlink > 1) {
        ::close(folder);
        return Streamed::Refused;
    }
    bool abandoned = false;
    QByteArray temporary;
    platform::ReplacementDigest digest;
    try {
        temporary = writeTemporary(folder, page, st, write, abandoned, digest, false);
    } catch (...) {
        ::close(folder);
        throw;
    }
    if (temporary.isEmpty()) {
        ::close(folder);
        return abandoned ? Streamed::Abandoned : Streamed::Refused;
    }
    m_staged.append({page, temporary, folder, stamp, digest});
    return Streamed::Staged;
}

QList<PageSaver::Failure> PageSaver::commit()
{
    QList<Failure> failures;
    if (m_staged.isEmpty())
        return failures;
    // One flush per file system makes every temporary durable before any page is replaced.
    QSet<dev_t> flushed;
    for (const Staged& s : m_staged) {
        if (flushed.contains(s.stamp.device))
            continue;
        flushed.insert(s.stamp.device);
        ::syncfs(s.folder);
    }
    // Pages given the same new bytes may be one file under two names: a link on a file server,
    // which its clients see as two files with two inodes. They are written in place, one after
    // the other, so that such a link stays a link, and a page that by then holds what an earlier
    // one was given is that page under another name.
    QHash<QByteArray, int> alike;
    for (const Staged& s : m_staged)
        ++alike[s.digest.sha256];
    QHash<QByteArray, QString> written;
    for (const Staged& s : m_staged) {
        const QByteArray name = QFile::encodeName(QFileInfo(s.page).fileName());
        const bool grouped = alike.value(s.digest.sha256) > 1;
        if (grouped && written.contains(s.digest.sha256)) {
            bool read = false;
            if (digestOf(contentOf(s.folder, name, read)) == s.digest && read) {
                ::unlinkat(s.folder, s.temporary.constData(), 0);
                m_sameFiles.append({s.page, written.value(s.digest.sha256)});
                continue;
            }
        }
        // Another program wrote the page after it was read: its bytes win. Both names are
        // taken in the folder opened when the page was staged, never through a link.
        struct stat st;
        const bool same = ::fstatat(s.folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode) && platform::stampOf(st) == s.stamp;
        if (!same) {
            ::unlinkat(s.folder, s.temporary.constData(), 0);
            m_changed << s.page;
            continue;
        }
        if (grouped) {
            bool read = false;
            const QByteArray bytes = contentOf(s.folder, s.temporary, read);
            ::unlinkat(s.folder, s.temporary.constData(), 0);
            try {
                if (!read || digestOf(bytes) != s.digest)
                    throw platform::FileError(
                        QStringLiteral("ファイル %1 に書き込めません。").arg(nativePath(s.page)));
                platform::writeInPlace(s.folder, name, bytes, m_inPlace);
                written.insert(s.digest.sha256, s.page);
            } catch (const platform::FileError& e) {
                failures.append({s.page, e.message()});
            }
            continue;
        }
        // The same last step as every replacement of ours: renamed closed, then checked.
        const std::optional<QString> failure =
            platform::placeTemporary(s.folder, s.temporary, name, s.digest,
                                     [this](int folder, const char* from, const char* to) {
                                         return renameTemporary(folder, from, to);
                                     });
        if (failure) {
            ::unlinkat(s.folder, s.temporary.constData(), 0);
            failures.append({s.page, QStringLiteral("ファイル %1 に書き込めません。%2")
                                         .arg(nativePath(s.page), *failure)});
        }
    }
    for (const Staged& s : m_staged) {
        ::fsync(s.folder);
        ::close(s.folder);
    }
    m_staged.clear();
    return failures;
}

int PageSaver::renameTemporary(int folder, const char* temporary, const char* page)
{
    return ::renameat(folder, temporary, folder, page);
}

int PageSaver::createTemporary(int folder, QByteArray& name)
{
    // mkostemp's letters, in the folder opened.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const qsizetype x = name.lastIndexOf("XXXXXX");
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = 0; x >= 0 && i < 6; ++i)
            name[x + i] = letters[QRandomGenerator::global()->bounded(62)];
        const int fd = ::openat(folder, name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void PageSaver::discard()
{
    for (const Staged& s : m_staged) {
        ::unlinkat(s.folder, s.temporary.constData(), 0);
        ::close(s.folder);
    }
    m_staged.clear();
}

} // namespace recodio
