// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace platform
{

// Turns stat results into values that compare field by field or become cache-key text; the path
// form delegates to the stat form.
FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.size = qint64(st.st_size);
    s.mtimeSec = qint64(st.st_mtim.tv_sec);
    s.mtimeNsec = qint64(st.st_mtim.tv_nsec);
    // A change time moves even when a writer sets the modification time back.
    s.ctimeSec = qint64(st.st_ctim.tv_sec);
    s.ctimeNsec = qint64(st.st_ctim.tv_nsec);
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.regular = S_ISREG(st.st_mode);
    s.folder = S_ISDIR(st.st_mode);
    return s;
}

FileStamp stampOf(const QString& path)
{
    struct stat st {
    };
    // Any stat failure, not just absence, gives the same empty stamp.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

QString FileStamp::key(const QString& path) const
{
    // Nanoseconds are unpadded: 10 s and 5 ns give "10.5", an identity, not a decimal.
    return QStringLiteral("%1|%2|%3.%4|%5.%6|%7|%8")
        .arg(path)
        .arg(size)
        .arg(mtimeSec)
        .arg(mtimeNsec)
        .arg(ctimeSec)
        .arg(ctimeNsec)
        .arg(device)
        .arg(inode);
}

} // namespace platform
