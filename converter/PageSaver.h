#pragma once

#include "converter/PageReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

    // Puts every staged page in place. A page that changed since it was read keeps the other
    // program's bytes and is returned in changed(). Returns the pages that could not be
    // replaced; they keep their old bytes.
    QList<Failure> commit();

    // Pages left as another program wrote them after they were read, in the last commit.
    const QStringList& changed() const { return m_changed; }

protected:
    // Creates the temporary file from the template name (ending in XXXXXX, which it fills in);
    // returns its descriptor, or -1 with errno set.
    virtual int createTemporary(QByteArray& name);

private:
    struct Staged {
        QString page;      // the file itself, after any symbolic link
        QString temporary; // beside it
        PageReader::Stamp stamp;
    };

    void discard();

    QList<Staged> m_staged;
    QStringList m_changed;
};

} // namespace recodio
