// SPDX-License-Identifier: GPL-3.0-or-later
// The copy's question and messages answered with real mouse clicks on a real X server, with and
// without a window manager, while the progress window waits its turn.
#include "platform/Dialogs.h"
#include "platform/widgets/CopyUi.h"
#include "platform/widgets/FileCopier.h"
#include "platform/widgets/QtDialogs.h"
#include "tests/support/Fakes.h"
#include "tests/support/Openbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// Real files, copied slowly enough for a person to click in between.
class SlowFiles : public testing_support::FakeFileSystem
{
public:
    bool copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                  const CopyHooks& hooks) override
    {
        CopyHooks slow = hooks;
        slow.progress = [&hooks](qint64 done, qint64 total) {
            QThread::msleep(120);
            return hooks.progress(done, total);
        };
        return FakeFileSystem::copyFile(source, destination, maxBytes, slow);
    }
};

QAbstractButton* buttonIn(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// A real click: the X server moves the pointer and presses its button.
void clickWithTheMouse(QAbstractButton* button)
{
    const QPoint at = button->mapToGlobal(button->rect().center());
    QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                  QString::number(at.y()), "click", "1"});
}

bool progressVisible(const platform::QtCopyUi& ui)
{
    return ui.window() && ui.window()->isVisible();
}

enum class Desk { Bare, Openbox };

class CopyQuestionOnX : public ::testing::TestWithParam<Desk>
{
protected:
    QTemporaryDir tmp;
    Openbox windowManager;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X display (run under xvfb-run)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        qputenv("HOME", QFile::encodeName(tmp.path() + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/home/.local/share"));
        if (GetParam() == Desk::Openbox) {
            if (!Openbox::installed())
                GTEST_SKIP() << "openbox is not installed";
            ASSERT_TRUE(windowManager.start());
        }
    }
    void TearDown() override { windowManager.stop(); }
};

TEST_P(CopyQuestionOnX, QuestionAndMessagesTakeClicksAndCancelStopsBeforeTheNextFile)
{
    const QString src = tmp.path() + "/src";
    const QString dst = tmp.path() + "/dst";
    const QByteArray big(12 * 1024 * 1024, 'b'); // twelve pieces: about 1.4 s
    writeBytes(src + "/a.mwx", "new a");
    writeBytes(src + "/b.mwx", big);
    writeBytes(src + "/c.mwx", "c");
    writeBytes(src + "/d.mwx", big);
    writeBytes(src + "/e.mwx", "e");
    writeBytes(dst + "/a.mwx", "old a");
    SlowFiles files;
    files.writeFailures.insert(dst + "/c.mwx");
    platform::QtDialogs dialogs;
    platform::QtCopyUi ui;
    platform::FileCopier copier(files, dialogs, ui);

    QWidget main;
    main.setWindowTitle("main");
    main.resize(600, 400);
    main.move(100, 100);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // What the person sees and does, checked every 50 ms from inside the copy's own loops.
    enum Stage { Question, Progress1, Message, Progress2, Done } stage = Question;
    QElapsedTimer since;
    since.start();
    qint64 answeredAt = 0;
    qint64 progressAfterAnswer = -1;
    qint64 progressAfterMessage = -1;
    bool coveredWhileOpen = false;
    qint64 openedAt = -1;
    QStringList seen;
    QTimer person;
    person.setInterval(50);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        switch (stage) {
        case Question:
        case Message: {
            if (!box || !box->isVisible())
                return;
            coveredWhileOpen = coveredWhileOpen || progressVisible(ui);
            if (openedAt < 0)
                openedAt = since.elapsed();
            // Longer than the progress window's wait: it must still stay away.
            if (since.elapsed() - openedAt < 1500)
                return;
            openedAt = -1;
            seen << box->text().remove(QChar(0x2060)); // the joiners inside words
            QAbstractButton* button = buttonIn(box, stage == Question ? QStringLiteral("おきかえる")
                                                                      : QStringLiteral("OK"));
            ASSERT_NE(button, nullptr);
            clickWithTheMouse(button);
            answeredAt = since.elapsed();
            stage = stage == Question ? Progress1 : Progress2;
            return;
        }
        case Progress1:
        case Progress2:
            if (box && box->isVisible() && stage == Progress1 && box->text().contains("c.mwx")) {
                // The message about c: the progress of b was never clicked away.
                stage = Message;
                return;
            }
            if (!progressVisible(ui))
                return;
            if (stage == Progress1) {
                if (progressAfterAnswer < 0)
                    progressAfterAnswer = since.elapsed() - answeredAt;
                return; // b runs to its end
            }
            progressAfterMessage = since.elapsed() - answeredAt;
            clickWithTheMouse(buttonIn(ui.window(), QStringLiteral("キャンセル")));
            stage = Done;
            return;
        case Done:
            return;
        }
    });
    // A trap would hang the copy: end it after a while so that the test fails instead.
    QTimer::singleShot(30000, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    person.start();
    copier.copy({&main, src + "/*.mwx", dst, 0});
    person.stop();

    std::printf("[ waits  ] progress shown %lld ms after the answer, %lld ms after the message\n",
                progressAfterAnswer, progressAfterMessage);
    EXPECT_EQ(stage, Done);
    EXPECT_FALSE(coveredWhileOpen);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("a.mwx"));
    EXPECT_TRUE(seen[1].contains("c.mwx"));
    // The window's wait counts from each answer.
    EXPECT_GE(progressAfterAnswer, platform::QtCopyUi::kShowAfterMs - 50);
    EXPECT_GE(progressAfterMessage, platform::QtCopyUi::kShowAfterMs - 50);
    // The answer replaced a; b is whole; c failed; the cancel left d untouched and e uncopied.
    EXPECT_EQ(readBytes(dst + "/a.mwx"), "new a");
    EXPECT_EQ(readBytes(dst + "/b.mwx"), big);
    EXPECT_EQ(QDir(dst).entryList(QDir::Files | QDir::Hidden), QStringList({"a.mwx", "b.mwx"}));
}

INSTANTIATE_TEST_SUITE_P(Desks, CopyQuestionOnX, ::testing::Values(Desk::Bare, Desk::Openbox),
                         [](const auto& info) {
                             return info.param == Desk::Bare ? "WithoutWindowManager"
                                                             : "WithOpenbox";
                         });

} // namespace
