// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{

using posix_io::errnoText;

QString nativeOf(const QString& path)
{
    return posix_io::nativePath(path);
}

// Whether name ends in suffix, ASCII letters compared without regard to case; tested on the raw
// bytes before any decoding, since most names of a works folder are not asked for.
bool hasSuffix(const char* name, size_t length, const QByteArray& suffix)
{
    const size_t n = static_cast<size_t>(suffix.size());
    if (length < n)
        return false;
    const char* s = name + length - n;
    for (size_t i = 0; i < n; ++i) {
        const char a = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] | 0x20) : s[i];
        const char b = suffix[i] >= 'A' && suffix[i] <= 'Z' ? char(suffix[i] | 0x20) : suffix[i];
        if (a != b)
            return false;
    }
    return true;
}

// path with "/" between its parts, none doubled and none at its end: the key of its listing.
QString cleanPath(const QString& path)
{
    const QString clean = QDir::fromNativeSeparators(path);
    const QStringList parts = clean.split('/', Qt::SkipEmptyParts);
    return (clean.startsWith('/') ? QStringLiteral("/") : QString()) + parts.join('/');
}

} // namespace

// The entry of folder that matches name without regard to case; name itself when it exists or
// when nothing matches. An exact match wins over a case-insensitive one.
QString FileSystem::matchEntry(const QString& folder, const QString& name) const
{
    const QString exact = folder.endsWith('/') ? folder + name : folder + '/' + name;
    struct stat st {
    };
    if (::lstat(QFile::encodeName(exact).constData(), &st) == 0)
        return name;
    const QString found = m_listings.find(folder, name);
    return found.isEmpty() ? name : found;
}

QString FileSystem::resolve(const QString& path) const
{
    Found found = Found::Walked;
    struct stat st {
    };
    return resolveFound(path, found, st);
}

QString FileSystem::resolveFound(const QString& path, Found& found, struct stat& st) const
{
    found = Found::Walked;
    if (path.isEmpty())
        return path;
    const QString clean = QDir::fromNativeSeparators(path);
    const bool absolute = clean.startsWith('/');
    // Most paths are spelled as on the disk: one look at the whole path, or at its folder, instead
    // of two per folder on the way (a class folder on a file server pays a round trip for each).
    const QStringList parts = clean.split('/', Qt::SkipEmptyParts);
    const QString whole = (absolute ? QStringLiteral("/") : QString()) + parts.join('/');
    if (QString real; parts.size() > 1 && m_listings.sharing() &&
                      resolveShared(whole, parts.last(), real, found, st))
        return real;
    if (::lstat(QFile::encodeName(whole).constData(), &st) == 0) {
        found = Found::Exact;
        return whole.isEmpty() ? QStringLiteral(".") : whole;
    }
    const QString last = parts.isEmpty() ? QString() : parts.last();
    if (parts.size() > 1 && last != "." && last != "..") {
        const QString parent = whole.left(whole.size() - last.size() - 1);
        struct stat folder {
        };
        if (::stat(QFile::encodeName(parent).constData(), &folder) == 0 &&
            S_ISDIR(folder.st_mode)) {
            const QString entry = m_listings.find(parent, last);
            found = entry.isEmpty() ? Found::Absent : Found::Listed;
            return parent + '/' + (entry.isEmpty() ? last : entry);
        }
    }
    QString folder = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QStringList out;
    bool lookUp = true; // stops at the first component that is not an existing folder
    for (QString part : parts) {
        if (lookUp && part != "." && part != "..")
            part = matchEntry(folder, part);
        out << part;
        folder = folder.endsWith('/') ? folder + part : folder + '/' + part;
        lookUp = lookUp && QFileInfo(folder).isDir();
    }
    const QString joined = out.join('/');
    return absolute ? '/' + joined : joined;
}

bool FileSystem::resolveShared(const QString& whole, const QString& last, QString& real,
                               Found& found, struct stat& st) const
{
    if (last == "." || last == "..")
        return false;
    const QString parent = whole.left(whole.size() - last.size() - 1);
    std::shared_ptr<const FolderNames> names = m_listings.shared(parent);
    QString folder = parent;
    if (!names || !names->opened()) {
        // A folder that cannot be read: found by its own folder's names, in any case.
        Found folderFound = Found::Walked;
        struct stat folderSt {
        };
        folder = resolveFound(parent, folderFound, folderSt);
        if (folderFound == Found::Absent) {
            found = Found::Absent;
            real = folder + '/' + last;
            return true;
        }
        if (folder == parent || !(names = m_listings.shared(folder)) || !names->opened())
            return false;
    }
    const QString entry = names->find(last);
    if (entry.isEmpty()) {
        found = Found::Absent;
        real = folder + '/' + last;
        return true;
    }
    real = folder + '/' + entry;
    found = entry == last && folder == parent ? Found::Exact : Found::Listed;
    st = {};
    switch (names->kindOf(entry)) {
    case FolderNames::Kind::File:
        st.st_mode = S_IFREG;
        return true;
    case FolderNames::Kind::Folder:
        st.st_mode = S_IFDIR;
        return true;
    default:
        // A link, or a file system that gives no kinds: the entry itself says.
        if (::lstat(QFile::encodeName(real).constData(), &st) != 0) {
            found = Found::Absent;
            real = folder + '/' + last;
        }
        return true;
    }
}

void FileSystem::entriesChanged(const QString& path) const
{
    if (!m_listings.sharing())
        return;
    const QString whole = cleanPath(path);
    m_listings.changed(whole);
    const qsizetype slash = whole.lastIndexOf('/');
    if (slash > 0)
        m_listings.changed(whole.left(slash));
    else if (slash == 0 && whole.size() > 1)
        m_listings.changed(QStringLiteral("/"));
}

int FileSystem::createDirectory(const QString& path)
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(path));
    if (::mkdir(local.constData(), 0777) == 0) {
        entriesChanged(path);
        return kErrorSuccess;
    }
    switch (errno) {
    case EEXIST:
        return kErrorAlreadyExists;
    case ENOENT:
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    default:
        return 1000 + errno;
    }
}

bool FileSystem::fileExists(const QString& path) const
{
    return existsAs(path, S_IFREG);
}

bool FileSystem::dirExists(const QString& path) const
{
    return existsAs(path, S_IFDIR);
}

bool FileSystem::existsAs(const QString& path, mode_t type) const
{
    if (path.isEmpty())
        return false;
    // A name its folder does not hold is not looked up a second time (on a file server each
    // look that finds nothing is a round trip).
    Found found = Found::Walked;
    struct stat st {
    };
    const QString real = resolveFound(path, found, st);
    if (found == Found::Absent)
        return false;
    if ((found == Found::Exact || (found == Found::Listed && st.st_mode != 0)) &&
        !S_ISLNK(st.st_mode))
        return (st.st_mode & S_IFMT) == type;
    const QFileInfo info(real);
    return type == S_IFDIR ? info.isDir() : info.isFile();
}

QByteArray FileSystem::readFile(const QString& path, qint64 maxBytes) const
{
    QByteArray data;
    readFileInto(path, data, maxBytes);
    return data;
}

void FileSystem::readFileInto(const QString& path, QByteArray& data, qint64 maxBytes) const
{
    const QString real = resolve(path);
    const QByteArray local = QFile::encodeName(real);
    // O_NONBLOCK: a named pipe or device under a picture's name must not hang the window.
    const UniqueFd file(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = file.get();
    if (fd < 0) {
        throw FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(nativeOf(real), errnoText(errno)));
    }
    // Asked of the file system itself: a FUSE client (sshfs, smbnetfs) reads no further than the
    // size it last knew, which another PC's longer memo has outgrown.
    struct statx sx {
    };
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_SIZE, &sx) != 0 ||
        !S_ISREG(sx.stx_mode))
        throw FileError(QStringLiteral("ファイル %1 を開けません。").arg(nativeOf(real)));
    const qint64 size = static_cast<qint64>(sx.stx_size);
    if (size > maxBytes)
        throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(real)));
    // A byte more than the size, so that the read that finds the end needs no second allocation.
    data.resize(static_cast<qsizetype>(std::min<qint64>(size + 1, maxBytes + 1)));
    const qint64 done = posix_io::readToEnd(fd, data, maxBytes);
    const int code = errno;
    if (done < 0) {
        throw FileError(
            QStringLiteral("ファイル %1 を読めません。%2").arg(nativeOf(real), errnoText(code)));
    }
    if (done > maxBytes)
        throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(real)));
}

void FileSystem::writeStep(WriteStep, const QString&) {}

int FileSystem::renameEntry(int dirFd, const char* from, const char* to)
{
    return ::renameat(dirFd, from, dirFd, to);
}

FileReplacement FileSystem::openReplacement(const QString& real)
{
    struct stat st {
    };
    // A link is followed: the file it names is replaced, the link stays.
    QString target = real;
    if (::lstat(QFile::encodeName(real).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QString canonical = QFileInfo(real).canonicalFilePath();
        if (!canonical.isEmpty())
            target = canonical;
    }
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    // Checked by permission bits, not access(): root may write anything, but a read-only file
    // stays unwritten as on Windows.
    if (replacing && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)))
        throw FileError(QStringLiteral("ファイル %1 を作成できません。").arg(nativeOf(real)));
    const QString folder = QFileInfo(target).path();
    if (!m_sweptFolders.contains(folder))
        removeLeftovers(folder);
    return FileReplacement(
        target, replacing ? int(st.st_mode & 07777) : -1, unnamedTemporaries(),
        [this, target](WriteStep step) { writeStep(step, target); },
        [this](int dirFd, const char* from, const char* to) {
            return renameEntry(dirFd, from, to);
        });
}

void FileSystem::writeFile(const QString& path, const QByteArray& data,
                           const std::function<bool(const QString&)>& beforeReplace)
{
    const QString real = resolve(path);
    // Whatever the outcome: a failed replacement may still have left or taken a name.
    const auto seen = qScopeGuard([&] { entriesChanged(real); });
    const QByteArray target = QFile::encodeName(QFileInfo(real).canonicalFilePath());
    struct stat st {
    };
    if (!target.isEmpty() && ::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR)) {
        // A rename would give the file a new inode, leaving its other names the old bytes; a
        // folder without write permission takes no temporary file, though the file is writable.
        const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
        const bool folderRefuses = ::access(folder.constData(), W_OK) != 0 &&
                                   (errno == EACCES || errno == EPERM) &&
                                   ::access(target.constData(), W_OK) == 0;
        if (st.st_nlink > 1 || folderRefuses) {
            if (!m_sweptFolders.contains(QFileInfo(QFile::decodeName(target)).path()))
                removeLeftovers(QFileInfo(QFile::decodeName(target)).path());
            if (beforeReplace && !beforeReplace(QFile::decodeName(target)))
                throw FileError(QStringLiteral("ファイル %1 の まえの なかみを のこせないので、"
                                               "おきかえませんでした。")
                                    .arg(nativeOf(QFile::decodeName(target))));
            writeInPlace(QFile::decodeName(target), data, inPlaceOptions());
            return;
        }
    }
    FileReplacement file = openReplacement(real);
    // Pieces, so that a failure in the middle is seen where it happens.
    constexpr qsizetype kPiece = 1 << 20;
    for (qsizetype at = 0; at < data.size(); at += kPiece)
        file.write(data.constData() + at, std::min(kPiece, data.size() - at));
    file.commit(beforeReplace);
}

bool FileSystem::copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                          const CopyHooks& hooks)
{
    const QString from = resolve(source);
    const UniqueFd input(
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int in = input.get();
    if (in < 0) {
        throw FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(nativeOf(from), errnoText(errno)));
    }
    struct stat st {
    };
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError(QStringLiteral("ファイル %1 を開けません。").arg(nativeOf(from)));
    if (st.st_size > maxBytes)
        throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(from)));
    const QString to = resolve(destination);
    const auto seen = qScopeGuard([&] { entriesChanged(to); });
    FileReplacement out = openReplacement(to);
    // One piece in memory at a time, whatever the file's size.
    constexpr qint64 kPiece = 1 << 20;
    std::vector<char> buffer(kPiece);
    qint64 done = 0;
    while (true) {
        const ssize_t n = posix_io::readSome(in, buffer.data(), buffer.size());
        if (n < 0) {
            throw FileError(QStringLiteral("ファイル %1 を読めません。%2")
                                .arg(nativeOf(from), errnoText(errno)));
        }
        if (n == 0)
            break;
        done += n;
        if (done > maxBytes)
            throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(from)));
        out.write(buffer.data(), n);
        if (hooks.progress && !hooks.progress(done, std::max<qint64>(done, st.st_size)))
            return false;
    }
    out.setModificationTime(st.st_mtim);
    out.commit(hooks.beforeReplace);
    return true;
}

int FileSystem::removeLeftovers(const QString& folder)
{
    const QString real = resolve(folder);
    m_sweptFolders.insert(real);
    if (!m_storeRecovered) {
        m_storeRecovered = true;
        // Files put back may lie in any folder: every reading is read again.
        if (recoverStoredInPlaceWrites(inPlaceOptions().backupStore) > 0)
            m_listings.changedEverywhere();
    }
    const temporaries::Swept swept = temporaries::sweep(real);
    // What the sweep took away or put back is read again by the next look-up there.
    if (swept.removed > 0 || swept.recovered > 0)
        m_listings.changed(cleanPath(real));
    return swept.removed;
}

bool FileSystem::removeFile(const QString& path)
{
    const QString real = resolve(path);
    QFileInfo info(real);
    if (info.isDir() && !info.isSymLink())
        return false;
    const bool removed = QFile::remove(real);
    entriesChanged(real);
    return removed;
}

bool FileSystem::renewListing(const QString& folder)
{
    const UniqueFd dir = posix_io::openFolder(QDir::fromNativeSeparators(folder));
    QByteArray name;
    UniqueFd made = dir.isOpen() ? temporaries::create(dir.get(), name) : UniqueFd();
    if (!made.isOpen())
        return false;
    made.close();
    const bool renewed = posix_io::removeAt(dir.get(), name) == 0;
    entriesChanged(QDir::fromNativeSeparators(folder) + '/' + QFile::decodeName(name));
    return renewed;
}

bool FileSystem::isReadOnly(const QString& path) const
{
    QFileInfo info(resolve(path));
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

bool FileSystem::isReadOnlyFolder(const QString& folder) const
{
    const QByteArray local = QFile::encodeName(resolve(folder));
    return ::access(local.constData(), W_OK) != 0 &&
           (errno == EROFS || errno == EACCES || errno == EPERM);
}

bool FileSystem::clearReadOnly(const QString& path)
{
    const QString real = resolve(path);
    QFile file(real);
    if (!file.exists())
        return false;
    return file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
}

QStringList FileSystem::listShared(const FolderNames& names, const QString& whole,
                                   const QString& folder, const QStringList& suffixes,
                                   const ListOptions& options) const
{
    if (!names.opened()) {
        throw FileError(QStringLiteral("フォルダ %1 を開けません。%2")
                            .arg(nativeOf(folder), errnoText(names.error())));
    }
    std::vector<QByteArray> wanted;
    for (const QString& suffix : suffixes)
        wanted.push_back(suffix.toLatin1());
    const QByteArray base = QFile::encodeName(whole) + '/';
    QStringList found;
    // The same choice as the listing's own road below, from the entries read once.
    for (const FolderNames::Entry& entry : names.entries()) {
        const char* name = entry.local.constData();
        const size_t length = static_cast<size_t>(entry.local.size());
        if (name[0] == '.' && !options.hidden)
            continue;
        if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](const QByteArray& s) {
                return hasSuffix(name, length, s);
            }))
            continue;
        using Kind = FolderNames::Kind;
        bool regular = entry.kind == Kind::File;
        if (entry.kind == Kind::Link || entry.kind == Kind::Unknown) {
            struct stat st {
            };
            regular = ::stat((base + entry.local).constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        if (!entry.decodes) {
            if (options.undecodable)
                *options.undecodable << entry.name;
            continue;
        }
        found << entry.name;
    }
    return found;
}

QStringList FileSystem::listFiles(const QString& folder, const QStringList& suffixes,
                                  const ListOptions& options) const
{
    if (m_listings.sharing()) {
        const QString whole = cleanPath(folder);
        if (const std::shared_ptr<const FolderNames> names = m_listings.shared(whole))
            return listShared(*names, whole, folder, suffixes, options);
    }
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(folder));
    std::vector<QByteArray> wanted;
    for (const QString& suffix : suffixes)
        wanted.push_back(suffix.toLatin1());
    QStringList names;
    using Kind = posix_io::FolderEntry::Kind;
    const bool listed = posix_io::forEachEntry(local, [&](const posix_io::FolderEntry& entry) {
        const int dirFd = entry.dirFd;
        const char* name = entry.name;
        const size_t length = entry.length;
        if (name[0] == '.' && !options.hidden)
            return true;
        if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](const QByteArray& s) {
                return hasSuffix(name, length, s);
            }))
            return true;
        bool regular = entry.kind == Kind::File;
        if (entry.kind == Kind::Link || entry.kind == Kind::Unknown) {
            struct stat st {
            };
            regular = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            return true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(QByteArrayView(name, static_cast<qsizetype>(length)));
        if (decoder.hasError()) {
            if (options.undecodable)
                *options.undecodable << decoded;
            return true;
        }
        names << std::move(decoded);
        return true;
    });
    if (!listed) {
        throw FileError(
            QStringLiteral("フォルダ %1 を開けません。%2").arg(nativeOf(folder), errnoText(errno)));
    }
    return names;
}

} // namespace platform
