// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileReadView.h"
#include "platform/FileSystem.h"
#include "platform/Services.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <vector>

namespace testing_support
{

// The real file system on a temporary folder, with failures injected by path: tests run as
// root in CI, where permissions stop nothing.
class FakeFileSystem : public platform::FileSystem
{
public:
    int createDirectory(const QString& path) override;
    void readFileInto(const QString& path, QByteArray& data, qint64 maxBytes) const override;
    using platform::FileSystem::writeFile;
    void writeFile(const QString& path, const QByteArray& data,
                   const std::function<bool(const QString&)>& beforeReplace) override;
    bool removeFile(const QString& path) override;
    bool clearReadOnly(const QString& path) override;
    using platform::FileSystem::listFiles;
    QStringList listFiles(const QString& folder, const QStringList& suffixes,
                          const ListOptions& options) const override;
    bool copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                  const CopyHooks& hooks) override;

    QMap<QString, int> createFailures; // path -> error code
    QSet<QString> readFailures;        // paths that cannot be opened
    QSet<QString> writeFailures;       // paths that cannot be created
    QSet<QString> writeFailureFolders; // folders in which nothing can be created
    QSet<QString> removeFailures;
    QStringList writes;           // every path written, in order
    QStringList removes;          // every path removed (or tried), in order
    QSet<QString> listFailures;   // folders that cannot be listed
    mutable QStringList listings; // every folder listed, in order
};

class FakeEnvironment : public platform::Environment
{
public:
    QString program;
    QString desktop;
    QString settings; // the user's settings file; the test mode's default when empty
    QString programFolder() const override { return program; }
    QString desktopFolder() const override { return desktop; }
    QString settingsFile() const override
    {
        return settings.isEmpty() ? Environment::settingsFile() : settings;
    }
};

class FakeClock : public platform::Clock
{
public:
    QDate date{2020, 3, 17};
    QString format = QStringLiteral("yyyy/MM/dd");
    QDate today() const override { return date; }
    QString shortDate(const QDate& d) const override { return d.toString(format); }
};

class RecordingSound : public platform::Sound
{
public:
    std::vector<platform::SoundKind> beeps;
    void beep(platform::SoundKind kind) override { beeps.push_back(kind); }
};

class ScriptedDialogs : public platform::Dialogs
{
public:
    struct Shown {
        QString kind; // "confirm", "error", "errorYes"
        QString text;
    };
    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers; // answers of confirm(), OK when empty
    bool confirm(QWidget*, const QString& text) override;
    void error(QWidget*, const QString& text) override { shown.push_back({"error", text}); }
    void errorYes(QWidget*, const QString& text) override { shown.push_back({"errorYes", text}); }
};

class FakeCursor : public platform::Cursor
{
public:
    int hidden = 0;
    void hide() override { ++hidden; }
    void show() override { --hidden; }
    bool busy = false;
    void setBusy(bool b) override { busy = b; }
};

class RecordingShell : public platform::Shell
{
public:
    std::vector<platform::StartRequest> requests;
    // Files (as in the request, quotes removed) with no program for them, or what else they lack.
    QSet<QString> noProgram;
    QHash<QString, platform::StartProblem> problems;
    // With follow, the n-th request starts process 1000 + n, whose state is as scripted here
    // (Starting when not set); without, there is nothing to follow.
    bool follow = false;
    QHash<qint64, platform::StartState> states;
    platform::Started execute(const platform::StartRequest& r) override
    {
        requests.push_back(r);
        return {follow ? static_cast<qint64>(999 + requests.size()) : 0};
    }
    platform::StartProblem check(const platform::StartRequest& r) const override;
    platform::StartState stateOf(const platform::Started& s) const override
    {
        return states.value(s.process, platform::StartState::Starting);
    }
};

class RecordingCopyEngine : public platform::CopyEngine
{
public:
    std::vector<platform::CopyRequest> requests;
    platform::CopyEngine* forward = nullptr; // a real engine that also runs each request
    platform::CopyOutcome outcome;           // what copyAll answers
    void copy(const platform::CopyRequest& r) override
    {
        requests.push_back(r);
        if (forward)
            forward->copy(r);
    }
    platform::CopyOutcome copyAll(const std::vector<platform::CopyRequest>& all) override
    {
        CopyEngine::copyAll(all);
        return outcome;
    }
};

class FakeScreenGrabber : public platform::ScreenGrabber
{
public:
    QImage image;
    int grabs = 0;
    QImage grabPrimaryScreen() override
    {
        ++grabs;
        return image;
    }
};

class FakeClipboard : public platform::Clipboard
{
public:
    QImage image;
    int sets = 0;
    int clears = 0;
    void setImage(const QImage& i) override
    {
        image = i;
        ++sets;
    }
    void clear() override
    {
        image = QImage();
        ++clears;
    }
};

// All fakes, and the Services bundle over them.
class FakeServices
{
public:
    FakeServices();
    FakeFileSystem files;
    FakeEnvironment environment;
    FakeClock clock;
    RecordingSound sound;
    ScriptedDialogs dialogs;
    platform::ErrorHandler errors{dialogs};
    FakeCursor cursor;
    RecordingShell shell;
    RecordingCopyEngine copier;
    FakeScreenGrabber screen;
    FakeClipboard clipboard;
    platform::Services services;

    // The bundle over the fakes with the given real parts in their places, for tests that run a
    // real program or grab a real screen.
    struct RealParts {
        platform::Shell* shell = nullptr;
        platform::ScreenGrabber* screen = nullptr;
        platform::Clipboard* clipboard = nullptr;
    };
    platform::Services servicesWith(const RealParts& real);
};

// The real file system, its workers reading through view: a test holds, notes or fakes their
// reads there.
template <class View> class FileSystemReadingThrough : public platform::FileSystem
{
public:
    View view;
    const platform::FileReadView& readView() const override { return view; }
};

// Small file helpers for fixtures.
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
// The head of a Windows program for the machine (0x14c: 32-bit, 0x8664: 64-bit), as far as a
// reader of its PE header goes; and of a Linux program (ELF e_machine 3: i386, 62: x86-64).
QByteArray peProgram(quint16 machine);
QByteArray elfProgram(quint16 machine);

} // namespace testing_support
