// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/PageReader.h"
#include "platform/FileReplacement.h"
#include "platform/InPlaceWrite.h"
#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace recodio
{

// Replaces pages as a batch, paying for durability once: every new content goes to a
// temporary file beside its page, the file systems are flushed once, then each temporary is
// renamed over its page and each folder flushed. After a crash at any point every page holds
// either its old bytes or its new ones.
//
// Where a rename would make things worse than writing in place, the page is written in place
// once its whole new content is ready: a page with several hard links (a rename would break
// the link) and a page in a folder that cannot take a new file.
class PageSaver
{
public:
    struct Failure {
        QString path;
        QString message;
    };

    PageSaver() = default;
    virtual ~PageSaver();
    PageSaver(const PageSaver&) = delete;
    PageSaver& operator=(const PageSaver&) = delete;

    // Prepares the page at path (as read, with stamp) to become bytes. A read-only page stays
    // unwritten. Throws platform::FileError; the page keeps its bytes then.
    void stage(const QString& path, const PageReader::Stamp& stamp, const QByteArray& bytes);

    enum class Streamed { Staged, Refused, Abandoned };
    // For big pages: write fills the temporary through its descriptor and returns false to
    // abandon it. Refused, with nothing done, where the page must be written in place: that
    // needs its whole new content in memory first. Throws platform::FileError as stage().
    Streamed stageStream(const QString& path, const PageReader::Stamp& stamp,
                         const std::function<bool(int)>& write);

    // Puts every staged page in place. A page that changed since it was read keeps the other
    // program's bytes and is returned in changed(). Returns the pages that could not be
    // replaced; they keep their old bytes.
    QList<Failure> commit();

    // Pages left as another program wrote them after they were read (or whose name holds
    // another file by the time they are staged).
    const QStringList& changed() const { return m_changed; }

    // A page that turned out to be another staged page under a second name: a link on a file
    // server, which its clients see as two files. It got its new bytes with that page.
    struct SameFile {
        QString page;
        QString as;
    };
    const QList<SameFile>& sameFiles() const { return m_sameFiles; }

    // How pages are written in place (where their backups go; test hooks).
    void setInPlaceOptions(platform::InPlaceOptions options) { m_inPlace = std::move(options); }

    // Pages in a tree are reached from its folder (canonical) one folder at a time, never
    // through a link; empty: the page's own folder as its path leads there.
    // device and inode: the tree's folder as it was found, 0 when not known.
    void setTree(const QString& tree, quint64 device = 0, quint64 inode = 0)
    {
        m_tree = tree;
        m_treeDevice = device;
        m_treeInode = inode;
    }

protected:
    // Creates the temporary file in folder, open for reading and writing, under a temporary's
    // name (platform::temporaries) given in name; not open, with errno set, when it cannot.
    virtual platform::UniqueFd createTemporary(int folder, QByteArray& name);
    // Renames a temporary of folder over its page (renameat); tests behave as network clients do.
    virtual int renameTemporary(int folder, const char* temporary, const char* page);

private:
    using EntryStat = platform::posix_io::EntryStat;

    void writeInPlaceIn(int folder, const QString& page, const QByteArray& bytes) const;

    struct Staged {
        QString page;              // the file itself
        QByteArray temporary;      // its name beside it
        platform::UniqueFd folder; // the page's folder, open since the page was staged
        PageReader::Stamp stamp;
        platform::ReplacementDigest digest; // what the page must hold once replaced
    };

    void discard();
    // The page behind path and its state, and its folder opened; throws when it is gone or
    // read-only.
    QString writablePage(const QString& path, EntryStat& st, platform::UniqueFd& folder) const;
    // False (and the page counted as changed) when the name holds another file than the one
    // read.
    bool samePage(const QString& page, const EntryStat& st, const PageReader::Stamp& stamp);
    // The temporary in folder, filled by write, with the page's mode (and owner when root).
    // Empty when the folder takes no new file; throws for other failures.
    // digest: what it holds, read back from it unless known.
    QByteArray writeTemporary(int folder, const QString& page, const EntryStat& st,
                              const std::function<bool(int)>& write, bool& abandoned,
                              platform::ReplacementDigest& digest, bool digestKnown);

    std::vector<Staged> m_staged;
    QStringList m_changed;
    QList<SameFile> m_sameFiles;
    platform::InPlaceOptions m_inPlace;
    QString m_tree;
    quint64 m_treeDevice = 0;
    quint64 m_treeInode = 0;
};

} // namespace recodio
