// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageSaver.h"

#include "platform/FileError.h"
#include "platform/InPlaceWrite.h"
#include "platform/TemporaryFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>

namespace recodio
{

namespace
{

namespace io = platform::posix_io;
using io::errnoText;
using io::nativePath;

platform::ReplacementDigest digestOf(const QByteArray& bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

} // namespace

PageSaver::~PageSaver()
{
    discard();
}

QString PageSaver::writablePage(const QString& path, EntryStat& st,
                                platform::UniqueFd& folder) const
{
    folder.reset();
    QString page;
    if (m_tree.isEmpty()) {
        // A link is followed: the page it points to is replaced and the link stays a link.
        page = QFileInfo(path).canonicalFilePath();
        if (page.isEmpty())
            throw platform::FileError(
                QStringLiteral("ファイル %1 がありません。").arg(nativePath(path)));
        folder = io::openFolder(QFileInfo(page).absolutePath());
    } else {
        // In a tree the page is reached from the tree's folder one folder at a time, never
        // through a link, so that a folder or page swapped for a link since it was read cannot
        // lead the write out of the tree.
        page = QDir::cleanPath(path);
        if (!page.startsWith(m_tree + QLatin1Char('/')))
            throw platform::FileError(
                QStringLiteral("ファイル %1 はフォルダの外にあります。").arg(nativePath(path)));
        folder = io::openFolder(m_tree, false);
        if (folder.isOpen() && m_treeInode != 0) {
            const std::optional<EntryStat> tree = io::statOf(folder.get());
            if (!tree || tree->stamp.device != m_treeDevice || tree->stamp.inode != m_treeInode) {
                folder.reset();
                errno = ELOOP;
            }
        }
        const QStringList steps = page.mid(m_tree.size() + 1).split(QLatin1Char('/'));
        for (qsizetype i = 0; folder.isOpen() && i + 1 < steps.size(); ++i)
            folder = io::openFolderAt(folder.get(), QFile::encodeName(steps[i]));
    }
    if (!folder.isOpen())
        throw platform::FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                                      .arg(nativePath(path), errnoText(errno)));
    const std::optional<EntryStat> found =
        io::statAt(folder.get(), QFile::encodeName(QFileInfo(page).fileName()));
    if (!found || !found->stamp.regular) {
        folder.reset();
        throw platform::FileError(
            QStringLiteral("ファイル %1 がありません。").arg(nativePath(path)));
    }
    st = *found;
    // By permission bits, not access(): root may write anything, but a read-only page stays
    // unwritten.
    if (!st.ownerWritable()) {
        folder.reset();
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。").arg(nativePath(page)));
    }
    return page;
}

QByteArray PageSaver::writeTemporary(int folder, const QString& page, const EntryStat& st,
                                     const std::function<bool(int)>& write, bool& abandoned,
                                     platform::ReplacementDigest& digest, bool digestKnown)
{
    abandoned = false;
    QByteArray name;
    platform::UniqueFd fd = createTemporary(folder, name);
    if (!fd.isOpen()) {
        const int error = errno;
        // The folder cannot take a new file, but the page itself may be writable.
        if ((error == EACCES || error == EPERM) &&
            io::mayWriteAt(folder, QFile::encodeName(QFileInfo(page).fileName())))
            return {};
        throw platform::FileError(QStringLiteral("ファイル %1 を作成できません。%2")
                                      .arg(nativePath(page), errnoText(error)));
    }
    errno = 0;
    bool ok = write(fd.get());
    abandoned = !ok && errno == 0;
    ok = ok && io::setPermissions(fd.get(), st.permissions);
    // The page keeps its owner and group where the process may give a file away.
    ok = ok && io::setOwnerWhereAllowed(fd.get(), st.owner, st.group);
    if (ok && !digestKnown) {
        const std::optional<platform::ReplacementDigest> read = platform::digestOf(fd.get());
        ok = read.has_value();
        if (ok)
            digest = *read;
    }
    const int error = errno;
    fd.close();
    if (!ok) {
        io::removeAt(folder, name);
        if (abandoned)
            return {};
        throw platform::FileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                                      .arg(nativePath(page), errnoText(error)));
    }
    return name;
}

bool PageSaver::samePage(const QString& page, const EntryStat& st, const PageReader::Stamp& stamp)
{
    // The name now holds another file than the one read (or a link): it is left as it is.
    if (st.stamp.device == stamp.device && st.stamp.inode == stamp.inode)
        return true;
    m_changed << page;
    return false;
}

// In place, with the old bytes kept in a marked backup until the new ones are synced; in the folder
// already checked against the walk, never through a link.
void PageSaver::writeInPlaceIn(int folder, const QString& page, const QByteArray& bytes) const
{
    platform::writeInPlace(folder, QFile::encodeName(QFileInfo(page).fileName()), bytes, m_inPlace);
}

void PageSaver::stage(const QString& path, const PageReader::Stamp& stamp, const QByteArray& bytes)
{
    EntryStat st;
    platform::UniqueFd folder;
    const QString page = writablePage(path, st, folder);
    if (!samePage(page, st, stamp))
        return;
    // A rename would break the link between the names of the page.
    if (st.links > 1) {
        writeInPlaceIn(folder.get(), page, bytes);
        return;
    }
    bool abandoned = false;
    platform::ReplacementDigest digest = digestOf(bytes);
    const QByteArray temporary = writeTemporary(
        folder.get(), page, st, [&](int fd) { return io::writeAll(fd, bytes); }, abandoned, digest,
        true);
    if (temporary.isEmpty()) {
        if (abandoned)
            throw platform::FileError(
                QStringLiteral("ファイル %1 に書き込めません。").arg(nativePath(page)));
        writeInPlaceIn(folder.get(), page, bytes);
        return;
    }
    m_staged.push_back({page, temporary, std::move(folder), stamp, digest});
}

PageSaver::Streamed PageSaver::stageStream(const QString& path, const PageReader::Stamp& stamp,
                                           const std::function<bool(int)>& write)
{
    EntryStat st;
    platform::UniqueFd folder;
    const QString page = writablePage(path, st, folder);
    if (!samePage(page, st, stamp))
        return Streamed::Staged;
    if (st.links > 1)
        return Streamed::Refused;
    bool abandoned = false;
    platform::ReplacementDigest digest;
    const QByteArray temporary =
        writeTemporary(folder.get(), page, st, write, abandoned, digest, false);
    if (temporary.isEmpty())
        return abandoned ? Streamed::Abandoned : Streamed::Refused;
    m_staged.push_back({page, temporary, std::move(folder), stamp, digest});
    return Streamed::Staged;
}

QList<PageSaver::Failure> PageSaver::commit()
{
    QList<Failure> failures;
    if (m_staged.empty())
        return failures;
    // One flush per file system makes every temporary durable before any page is replaced.
    QSet<quint64> flushed;
    for (const Staged& s : m_staged) {
        if (flushed.contains(s.stamp.device))
            continue;
        flushed.insert(s.stamp.device);
        io::syncFileSystem(s.folder.get());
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
        const int folder = s.folder.get();
        const QByteArray name = QFile::encodeName(QFileInfo(s.page).fileName());
        const bool grouped = alike.value(s.digest.sha256) > 1;
        if (grouped && written.contains(s.digest.sha256)) {
            const std::optional<QByteArray> now = io::contentAt(folder, name);
            if (now && digestOf(*now) == s.digest) {
                io::removeAt(folder, s.temporary);
                m_sameFiles.append({s.page, written.value(s.digest.sha256)});
                continue;
            }
        }
        // Another program wrote the page after it was read: its bytes win. Both names are
        // taken in the folder opened when the page was staged, never through a link.
        const std::optional<EntryStat> st = io::statAt(folder, name);
        if (!st || !st->stamp.regular || st->stamp != s.stamp) {
            io::removeAt(folder, s.temporary);
            m_changed << s.page;
            continue;
        }
        if (grouped) {
            const std::optional<QByteArray> bytes = io::contentAt(folder, s.temporary);
            io::removeAt(folder, s.temporary);
            try {
                if (!bytes || digestOf(*bytes) != s.digest)
                    throw platform::FileError(
                        QStringLiteral("ファイル %1 に書き込めません。").arg(nativePath(s.page)));
                platform::writeInPlace(folder, name, *bytes, m_inPlace);
                written.insert(s.digest.sha256, s.page);
            } catch (const platform::FileError& e) {
                failures.append({s.page, e.message()});
            }
            continue;
        }
        // The same last step as every replacement of ours: renamed closed, then checked.
        const std::optional<QString> failure = platform::placeTemporary(
            folder, s.temporary, name, s.digest, [this](int dir, const char* from, const char* to) {
                return renameTemporary(dir, from, to);
            });
        if (failure) {
            io::removeAt(folder, s.temporary);
            failures.append({s.page, QStringLiteral("ファイル %1 に書き込めません。%2")
                                         .arg(nativePath(s.page), *failure)});
        }
    }
    for (const Staged& s : m_staged)
        io::syncFile(s.folder.get());
    m_staged.clear();
    return failures;
}

int PageSaver::renameTemporary(int folder, const char* temporary, const char* page)
{
    return io::renameAt(folder, temporary, page);
}

platform::UniqueFd PageSaver::createTemporary(int folder, QByteArray& name)
{
    return platform::temporaries::create(folder, name);
}

void PageSaver::discard()
{
    for (const Staged& s : m_staged)
        io::removeAt(s.folder.get(), s.temporary);
    m_staged.clear();
}

} // namespace recodio
