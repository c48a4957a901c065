#include "platform/FileSystem.h"
#include "platform/FileError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform
{

namespace
{

QString nativeOf(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(strerror(code));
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

struct DirCloser {
    DIR* dir;
    ~DirCloser() { ::closedir(dir); }
};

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
    if (path.isEmpty())
        return path;
    const QString clean = QDir::fromNativeSeparators(path);
    const bool absolute = clean.startsWith('/');
    QString folder = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QStringList out;
    bool lookUp = true; // stops at the first component that is not an existing folder
    for (QString part : clean.split('/', Qt::SkipEmptyParts)) {
        if (lookUp && part != "." && part != "..")
            part = matchEntry(folder, part);
        out << part;
        folder = folder.endsWith('/') ? folder + part : folder + '/' + part;
        lookUp = lookUp && QFileInfo(folder).isDir();
    }
    const QString joined = out.join('/');
    return absolute ? '/' + joined : joined;
}

int FileSystem::createDirectory(const QString& path)
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(path));
    if (::mkdir(local.constData(), 0777) == 0)
        return kErrorSuccess;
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
    if (path.isEmpty())
        return false;
    return QFileInfo(resolve(path)).isFile();
}

bool FileSystem::dirExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    return QFileInfo(resolve(path)).isDir();
}

QByteArray FileSystem::readFile(const QString& path, qint64 maxBytes) const
{
    const QString real = resolve(path);
    const QByteArray local = QFile::encodeName(real);
    // O_NONBLOCK: a named pipe or device under a picture's name must not hang the window.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(nativeOf(real), errnoText(errno)));
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(QStringLiteral("ファイル %1 を開けません。").arg(nativeOf(real)));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(real)));
    }
    QByteArray data;
    data.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (true) {
        if (done == data.size()) {
            // The file may have grown since fstat; read on, within the limit.
            if (data.size() >= maxBytes + 1)
                break;
            data.resize(std::min<qint64>(data.size() + 65536, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            throw FileError(QStringLiteral("ファイル %1 を読めません。%2")
                                .arg(nativeOf(real), errnoText(code)));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes)
        throw FileError(QStringLiteral("ファイル %1 は大きすぎます。").arg(nativeOf(real)));
    data.resize(done);
    return data;
}

void FileSystem::writeFile(const QString& path, const QByteArray& data)
{
    const QString real = resolve(path);
    QFileInfo info(real);
    const bool replacing = info.exists();
    const QFileDevice::Permissions oldPermissions = info.permissions();
    // Checked by permission bits, not access(): root may write anything, but a read-only file
    // stays unwritten as on Windows.
    if (replacing && !(oldPermissions & QFileDevice::WriteOwner))
        throw FileError(QStringLiteral("ファイル %1 を作成できません。").arg(nativeOf(real)));
    QSaveFile file(real);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                            .arg(nativeOf(real), file.errorString()));
    }
    if (file.write(data) != data.size() || !file.commit()) {
        throw FileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                            .arg(nativeOf(real), file.errorString()));
    }
    if (replacing)
        QFile::setPermissions(real, oldPermissions);
}

bool FileSystem::removeFile(const QString& path)
{
    const QString real = resolve(path);
    QFileInfo info(real);
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(real);
}

bool FileSystem::isReadOnly(const QString& path) const
{
    QFileInfo info(resolve(path));
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

bool FileSystem::clearReadOnly(const QString& path)
{
    const QString real = resolve(path);
    QFile file(real);
    if (!file.exists())
        return false;
    return file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
}

QStringList FileSystem::listFiles(const QString& folder, const QStringList& suffixes) const
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(folder));
    DIR* dir = ::opendir(local.constData());
    if (!dir) {
        throw FileError(
            QStringLiteral("フォルダ %1 を開けません。%2").arg(nativeOf(folder), errnoText(errno)));
    }
    DirCloser closer{dir};
    std::vector<QByteArray> wanted;
    for (const QString& suffix : suffixes)
        wanted.push_back(suffix.toLatin1());
    const int dirFd = ::dirfd(dir);
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        const size_t length = std::strlen(name);
        if (name[0] == '.')
            continue;
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const QByteArray& s) { return hasSuffix(name, length, s); }))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {
            };
            regular = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(QByteArrayView(name, static_cast<qsizetype>(length)));
        if (decoder.hasError())
            continue;
        names << std::move(decoded);
    }
    return names;
}

} // namespace platform
