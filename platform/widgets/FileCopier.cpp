// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/FileCopier.h"

#include "platform/Dialogs.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FolderListings.h"
#include "platform/PosixIo.h"
#include "platform/Trash.h"
#include "platform/widgets/CopyUi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace platform
{

namespace
{

using posix_io::nativePath;

struct Source {
    QString name;
    bool readable = true; // false: the name is not valid UTF-8 and cannot be named again
};

bool statOf(const QString& path, struct stat& st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    };
    struct stat sb {
    };
    return statOf(a, sa) && statOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The regular files of folder (links to them and hidden files included) whose names match; a
// folder that cannot be read has none.
std::vector<Source> matchingFiles(const FileSystem& files, const QString& folder,
                                  const QString& pattern)
{
    QStringList undecodable;
    FileSystem::ListOptions options;
    options.hidden = true;
    options.undecodable = &undecodable;
    QStringList names;
    try {
        names = files.listFiles(folder, {}, options);
    } catch (const FileError&) {
        return {};
    }
    std::vector<Source> out;
    for (const QString& name : std::as_const(names)) {
        if (FileCopier::matchesPattern(name, pattern))
            out.push_back({name, true});
    }
    for (const QString& name : std::as_const(undecodable)) {
        if (FileCopier::matchesPattern(name, pattern))
            out.push_back({name, false});
    }
    std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) {
        const int c = a.name.toCaseFolded().compare(b.name.toCaseFolded());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

// True when both files hold the same bytes: replacing one by the other loses nothing.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kPiece = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(kPiece);
        if (pa.isEmpty() || pa != fb.read(kPiece))
            return false;
    }
    return fb.atEnd();
}

// The replaced file goes to the trash, or beside the new one under a dated name.
bool keepReplaced(const QString& source, const QString& old, const QString& classFolder)
{
    if (sameBytes(source, old))
        return true;
    const QDateTime now = QDateTime::currentDateTime();
    return Trash::keep(old, now, classFolder) || !Trash::keepBeside(old, now).isEmpty();
}

QString failure(const QString& name, const QString& why)
{
    return QStringLiteral("「%1」を コピーできませんでした。\n%2").arg(name, why);
}

} // namespace

FileCopier::FileCopier(FileSystem& files, Dialogs& dialogs)
    : m_files(files), m_dialogs(dialogs), m_ownUi(std::make_unique<QtCopyUi>()), m_ui(*m_ownUi)
{
}

FileCopier::FileCopier(FileSystem& files, Dialogs& dialogs, CopyUi& ui)
    : m_files(files), m_dialogs(dialogs), m_ui(ui)
{
}

FileCopier::~FileCopier() = default;

bool FileCopier::matchesPattern(const QString& name, const QString& pattern)
{
    // Iterative match with one backtrack point for the last "*": linear in practice.
    const QString n = name.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    qsizetype i = 0, j = 0, star = -1, resume = 0;
    while (i < n.size()) {
        // The wildcard first: a "*" of the pattern is one even where the name holds a "*".
        if (j < p.size() && p[j] == u'*') {
            star = j++;
            resume = i;
        } else if (j < p.size() && (p[j] == u'?' || p[j] == n[i])) {
            ++i;
            ++j;
        } else if (star >= 0) {
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == u'*')
        ++j;
    return j == p.size();
}

void FileCopier::copy(const CopyRequest& request)
{
    Left left;
    CopyOutcome outcome;
    copyOne(request, left, outcome);
    reportLeft(request.owner, left);
}

CopyOutcome FileCopier::copyAll(const std::vector<CopyRequest>& requests)
{
    Left left;
    CopyOutcome outcome;
    // A cancel ends one request; the next ones run, as the shell's copies do.
    for (const CopyRequest& request : requests)
        copyOne(request, left, outcome);
    reportLeft(requests.empty() ? nullptr : requests.front().owner, left);
    outcome.failures += int(left.unreadable.size() + left.vanished.size());
    return outcome;
}

void FileCopier::tell(QWidget* owner, const QString& text)
{
    m_ui.holdProgress();
    m_dialogs.error(owner, text);
    m_ui.releaseProgress();
}

void FileCopier::reportLeft(QWidget* owner, const Left& left)
{
    if (left.isEmpty())
        return;
    QStringList parts;
    if (!left.unreadable.isEmpty())
        parts << QStringLiteral(
                     "つぎの ファイルは なまえが よめないので、コピーしませんでした。\n%1")
                     .arg(left.unreadable.join(u'\n'));
    if (!left.vanished.isEmpty())
        parts << QStringLiteral("つぎの ファイルは コピーする まえに なくなったので、"
                                "コピーしませんでした。\n%1")
                     .arg(left.vanished.join(u'\n'));
    tell(owner, parts.join(QStringLiteral("\n\n")) +
                    QStringLiteral("\n\nほかの ファイルは コピーしました。"));
}

void FileCopier::copyOne(const CopyRequest& request, Left& left, CopyOutcome& outcome)
{
    QWidget* owner = request.owner;
    const QString from = QDir::fromNativeSeparators(request.from);
    const qsizetype slash = from.lastIndexOf(u'/');
    const QString folderPart = slash < 0 ? QStringLiteral(".") : from.left(slash);
    const QString sourceFolder = m_files.resolve(folderPart.isEmpty() ? "/" : folderPart);
    const QString pattern = from.mid(slash + 1);
    const QString destFolder = m_files.resolve(QDir::fromNativeSeparators(request.toFolder));

    if (!QFileInfo(sourceFolder).isDir()) {
        tell(owner, QStringLiteral("コピーもとの フォルダ %1 が みつかりません。")
                        .arg(nativePath(sourceFolder)));
        ++outcome.failures;
        return;
    }
    const std::vector<Source> sources = matchingFiles(m_files, sourceFolder, pattern);
    if (sources.empty())
        return;
    if (!QFileInfo(destFolder).isDir()) {
        tell(owner, QStringLiteral("コピーさきの フォルダ %1 が みつかりません。\n"
                                   "なにも コピーしませんでした。")
                        .arg(nativePath(destFolder)));
        outcome.failures += int(sources.size());
        return;
    }
    if (sameFile(sourceFolder, destFolder)) {
        tell(owner, QStringLiteral("%1 を おなじ フォルダには コピーできません。")
                        .arg(nativePath(sourceFolder)));
        outcome.failures += int(sources.size());
        return;
    }

    // Listed once for the whole request, as FileSystem::resolve would find each name.
    FolderNames destNames(destFolder);
    bool replaceAll = (request.flags & kFofNoConfirmation) != 0;
    const int total = static_cast<int>(sources.size());
    m_ui.beginProgress(owner, total);
    for (int k = 0; k < total; ++k) {
        const Source& s = sources[static_cast<size_t>(k)];
        if (!m_ui.step(k, s.name)) {
            outcome.cancelled = true;
            break;
        }
        // A name that cannot be named again is left, and said once at the end.
        if (!s.readable) {
            left.unreadable << s.name;
            continue;
        }
        const QString source = sourceFolder + u'/' + s.name;
        // Removed by another program since the listing: nothing to ask about.
        if (const QFileInfo there(source); !there.exists() && !there.isSymLink()) {
            left.vanished << s.name;
            continue;
        }
        // An existing destination keeps its own spelling, as on a case-blind disk.
        const QString known = destNames.find(s.name);
        const QString destination = destFolder + u'/' + (known.isEmpty() ? s.name : known);
        const QFileInfo existing(destination);
        if (existing.exists() || existing.isSymLink()) {
            if (existing.isDir()) {
                tell(owner,
                     failure(s.name, QStringLiteral("おなじ なまえの フォルダが あります。")));
                ++outcome.failures;
                continue;
            }
            if (sameFile(source, destination)) {
                tell(owner,
                     failure(s.name, QStringLiteral("おなじ ファイルには コピーできません。")));
                ++outcome.failures;
                continue;
            }
            // The copy is there already: nothing to ask, nothing to write.
            if (existing.isFile() && sameBytes(source, destination))
                continue;
            if (!replaceAll) {
                // The folder by its own name, as the pupil knows it, not by its whole path.
                const ReplaceAnswer answer =
                    m_ui.askReplace(owner, existing.fileName(), QFileInfo(destFolder).fileName());
                if (answer == ReplaceAnswer::Cancel) {
                    outcome.cancelled = true;
                    break;
                }
                if (answer == ReplaceAnswer::Skip)
                    continue;
                if (answer == ReplaceAnswer::ReplaceAll)
                    replaceAll = true;
            }
        }
        try {
            FileSystem::CopyHooks hooks;
            hooks.progress = [this](qint64 done, qint64 size) { return m_ui.progress(done, size); };
            hooks.beforeReplace = [this, &source](const QString& old) {
                return keepReplaced(source, old, m_classFolder);
            };
            // Cancelled in the middle of a file: that file stays as it was, and the copy ends.
            if (!m_files.copyFile(source, destination, kCopyLimit, hooks)) {
                outcome.cancelled = true;
                break;
            }
            destNames.add(QFileInfo(destination).fileName());
        } catch (const FileError& e) {
            // Another program removed it since the listing: said once with the others.
            const QFileInfo gone(source);
            if (!gone.exists() && !gone.isSymLink())
                left.vanished << s.name;
            else {
                tell(owner, failure(s.name, e.message()));
                ++outcome.failures;
            }
        }
    }
    m_ui.step(total, QString());
    m_ui.endProgress();
}

} // namespace platform
