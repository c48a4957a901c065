// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Fakes.h"

#include "platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testing_support
{

namespace
{

// Each faked file operation looks its path up in the failure sets a test has filled, then either
// fails as scripted or hands the call to the real platform::FileSystem. Most lookups go through
// clean and inSet, so a test need not spell a path just as the caller does. FakeServices binds the
// fakes into one bundle, and the free functions at the end make and read fixture files.
QString clean(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Cleans both sides and ignores case, so "/a/b/../X.txt" in the set matches "/a/x.txt"; a plain
// contains() would miss it.
bool inSet(const QSet<QString>& set, const QString& path)
{
    const QString c = clean(path);
    for (const QString& s : set) {
        if (clean(s).compare(c, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

int FakeFileSystem::createDirectory(const QString& path)
{
    // Unlike inSet, this comparison minds the case. The scripted code is returned without any
    // folder being made.
    for (auto it = createFailures.cbegin(); it != createFailures.cend(); ++it) {
        if (clean(it.key()) == clean(path))
            return it.value();
    }
    return platform::FileSystem::createDirectory(path);
}

void FakeFileSystem::readFileInto(const QString& path, QByteArray& data, qint64 maxBytes) const
{
    if (inSet(readFailures, path))
        throw platform::FileError(QStringLiteral("ファイル %1 を開けません。").arg(path));
    platform::FileSystem::readFileInto(path, data, maxBytes);
}

void FakeFileSystem::writeFile(const QString& path, const QByteArray& data,
                               const std::function<bool(const QString&)>& beforeReplace)
{
    // Noted before the failure check, so a refused write is on record too, in its cleaned form.
    writes << clean(path);
    // The folder set covers direct children only: with "/a" in it, "/a/x" fails but "/a/b/x" goes
    // through. beforeReplace is not called on an injected failure.
    if (inSet(writeFailures, path) || inSet(writeFailureFolders, QFileInfo(clean(path)).path()))
        throw platform::FileError(QStringLiteral("ファイル %1 を作成できません。").arg(path));
    platform::FileSystem::writeFile(path, data, beforeReplace);
}

QStringList FakeFileSystem::listFiles(const QString& folder, const QStringList& suffixes,
                                      const ListOptions& options) const
{
    listings << clean(folder);
    if (inSet(listFailures, folder))
        throw platform::FileError(QStringLiteral("フォルダ %1 を開けません。").arg(folder));
    return platform::FileSystem::listFiles(folder, suffixes, options);
}

bool FakeFileSystem::removeFile(const QString& path)
{
    removes << clean(path);
    // A folder that refuses new files refuses removals too; failure here is a false, not an
    // exception.
    if (inSet(removeFailures, path) || inSet(writeFailureFolders, QFileInfo(clean(path)).path()))
        return false;
    return platform::FileSystem::removeFile(path);
}

bool FakeFileSystem::clearReadOnly(const QString& path)
{
    if (inSet(writeFailureFolders, QFileInfo(clean(path)).path()))
        return false;
    return platform::FileSystem::clearReadOnly(path);
}

bool FakeFileSystem::copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                              const CopyHooks& hooks)
{
    // The source is checked before anything is noted, so an unreadable source leaves no entry in
    // writes, while a refused destination does.
    if (inSet(readFailures, source))
        throw platform::FileError(QStringLiteral("ファイル %1 を開けません。").arg(source));
    writes << clean(destination);
    if (inSet(writeFailures, destination) ||
        inSet(writeFailureFolders, QFileInfo(clean(destination)).path()))
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。").arg(destination));
    return platform::FileSystem::copyFile(source, destination, maxBytes, hooks);
}

platform::StartProblem RecordingShell::check(const platform::StartRequest& r) const
{
    QString file = r.file;
    // The size test keeps a lone quote from counting as its own pair.
    if (file.size() >= 2 && file.startsWith(u'"') && file.endsWith(u'"'))
        file = file.mid(1, file.size() - 2);
    // noProgram wins over problems when a file is in both.
    if (noProgram.contains(file))
        return platform::StartProblem::NoProgramForDocument;
    return problems.value(file, platform::StartProblem::None);
}

bool ScriptedDialogs::confirm(QWidget*, const QString& text)
{
    shown.push_back({"confirm", text});
    // Answers are used up from the front: with {false}, the first question gets no and later ones
    // yes.
    if (confirmAnswers.empty())
        return true;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

FakeServices::FakeServices()
    : services{files,  environment, clock,  sound,  dialogs,  errors,
               cursor, shell,       copier, screen, clipboard}
{
}

platform::Services FakeServices::servicesWith(const RealParts& real)
{
    // The order must follow the members of Services; a null part keeps the fake.
    return {files,
            environment,
            clock,
            sound,
            dialogs,
            errors,
            cursor,
            real.shell ? *real.shell : shell,
            copier,
            real.screen ? *real.screen : screen,
            real.clipboard ? *real.clipboard : clipboard};
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("fixture write failed: " + path.toStdString());
}

QByteArray peProgram(quint16 machine)
{
    QByteArray out(0x80, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    out[0x3c] = 0x40; // e_lfanew
    // The explicit length keeps the two NULs, at which the literal would otherwise end.
    out.replace(0x40, 4, QByteArray("PE\0\0", 4));
    // Low byte first: 0x8664 is stored as 0x64, 0x86.
    out[0x44] = static_cast<char>(machine & 0xff);
    out[0x45] = static_cast<char>(machine >> 8);
    return out;
}

QByteArray elfProgram(quint16 machine)
{
    QByteArray out(64, '\0');
    // Split in two because E is a hex digit and would be read as part of the \x7f escape.
    out.replace(0, 4,
                "\x7f"
                "ELF");
    // Any machine but 62 is marked 32-bit.
    out[4] = machine == 62 ? 2 : 1; // class
    out[5] = 1;                     // little-endian
    out[18] = static_cast<char>(machine & 0xff);
    out[19] = static_cast<char>(machine >> 8);
    return out;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one give the same result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testing_support
