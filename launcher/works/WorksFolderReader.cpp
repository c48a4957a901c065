#include "launcher/works/WorksFolderReader.h"

#include "platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace gallerio
{

namespace
{

// ".mwx" at the end without regard to case, tested on the raw bytes before any decoding: most
// names of a works folder are memos and pictures.
bool hasMwxSuffix(const char* name, size_t length)
{
    if (length < 4)
        return false;
    const char* s = name + length - 4;
    return s[0] == '.' && (s[1] | 0x20) == 'm' && (s[2] | 0x20) == 'w' && (s[3] | 0x20) == 'x';
}

struct DirCloser {
    DIR* dir;
    ~DirCloser() { ::closedir(dir); }
};

struct Keyed {
    QString key;
    QString name;
};

} // namespace

bool workNameLess(const QString& a, const QString& b)
{
    const int c = a.toCaseFolded().compare(b.toCaseFolded());
    return c != 0 ? c < 0 : a < b;
}

WorksFolderReader::WorksFolderReader(QObject* parent) : QObject(parent) {}

QStringList WorksFolderReader::readWorkNames(const QString& folder)
{
    const QString path = QDir::fromNativeSeparators(folder);
    const QByteArray local = QFile::encodeName(path);
    DIR* dir = ::opendir(local.constData());
    if (!dir) {
        throw platform::FileError(
            QStringLiteral("フォルダ %1 を開けません。%2")
                .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(strerror(errno))));
    }
    DirCloser closer{dir};
    const int dirFd = ::dirfd(dir);
    std::vector<Keyed> found;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        const size_t length = std::strlen(name);
        if (name[0] == '.' || !hasMwxSuffix(name, length))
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
        found.push_back({decoded.toCaseFolded(), std::move(decoded)});
    }
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    QStringList names;
    names.reserve(static_cast<qsizetype>(found.size()));
    for (Keyed& k : found)
        names << std::move(k.name);
    return names;
}

void WorksFolderReader::read(const QString& folder)
{
    QStringList names = readWorkNames(folder);
    // The started MicroWorlds EX inherits this folder as its current one.
    QDir::setCurrent(folder);
    m_folder = folder;
    m_names = std::move(names);
    emit changed();
}

void WorksFolderReader::applyFilePath(const QString& folder)
{
    if (!m_folder.isEmpty() && m_folder.compare(folder, Qt::CaseInsensitive) == 0)
        return;
    read(folder);
}

void WorksFolderReader::update()
{
    if (m_folder.isEmpty())
        return;
    read(m_folder);
}

QStringList worksListItems(const QStringList& names)
{
    QStringList items;
    items.reserve(names.size());
    for (const QString& name : names) {
        if (!name.startsWith(QChar(u'_')))
            items << name;
    }
    return items;
}

} // namespace gallerio
