// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/widgets/VclListBox.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace shelltest
{

using testing_support::readBytes;
using testing_support::writeBytes;

inline const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// A program folder with its shared works folder and a desktop with the personal works folder, the
// platform faked around them, and the three windows as program start makes them.
class ShellWorld
{
public:
    ShellWorld()
    {
        program = temp.path() + "/prog";
        desktop = temp.path() + "/Desktop";
        QDir().mkpath(program);
        QDir().mkpath(desktop);
        shared = program + "/【みんなのLOGO】";
        personal = desktop + "/【わたしのLOGO】";
        fake.environment.program = program;
        fake.environment.desktop = desktop;
        fake.environment.settings = temp.path() + "/settings.ini";
        fake.clock.date = QDate(2020, 3, 17);
        fake.clock.format = QStringLiteral("yyyy/MM/dd");
        // Most cases want a clean start-up: a language file that reads without an error.
        writeBytes(program + "/MWEx.ini", "Kanji");
    }

    ~ShellWorld()
    {
        // QTest keeps the buttons held from one test to the next: let them go.
        for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
            if (m_held.testFlag(b) && form1)
                QTest::mouseRelease(list()->viewport(), b, {}, emptySpot());
        }
        // The notice and capture windows are children of the main window; they go first.
        form2.reset();
        form14.reset();
        form1.reset();
    }

    void start()
    {
        form1 = std::make_unique<gallerio::TForm1>(fake.services);
        form14 = std::make_unique<gallerio::TForm14>(fake.services, form1.get());
        form2 = std::make_unique<gallerio::TForm2>(fake.services, form1.get());
        form1->setWindows(form14.get(), form2.get());
        form1->show();
    }

    gallerio::TForm1& F() { return *form1; }
    platform::VclListBox* list() { return form1->ListBox1; }

    // Files of a works folder; the folder is made when missing.
    void file(const QString& folder, const QString& name, const QByteArray& bytes = {})
    {
        writeBytes(folder + "/" + name, bytes);
    }
    void work(const QString& folder, const QString& name) { file(folder, name, "MWX"); }

    void mwex(const QString& sub = "/MWEX") { file(program + sub, "mwex.exe", "MZ"); }

    QStringList items() const
    {
        QStringList result;
        for (int i = 0; i < form1->ListBox1->count(); ++i)
            result << form1->ListBox1->itemText(i, gallerio::WorksModel::ItemRole);
        return result;
    }

    QPoint rowCentre(int row) { return list()->rowRect(row).center(); }
    // A point of the list below its last line.
    QPoint emptySpot() { return QPoint(10, list()->viewport()->height() - 5); }

    void press(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(list()->viewport(), button, {}, row >= 0 ? rowCentre(row) : emptySpot());
        m_held |= button;
    }
    void release(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(list()->viewport(), button, {},
                            row >= 0 ? rowCentre(row) : emptySpot());
        m_held &= ~Qt::MouseButtons(button);
    }
    void click(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        press(row, button);
        release(row, button);
    }
    void key(int k) { QTest::keyClick(list(), static_cast<Qt::Key>(k)); }

    void type(const QString& text)
    {
        QPlainTextEdit* memo = form1->Memo2;
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, text);
    }
    void clearPaneByKeys()
    {
        form1->Memo2->selectAll();
        QTest::keyClick(form1->Memo2, Qt::Key_Delete);
    }

    QString pane() const { return form1->Memo2->toPlainText(); }
    QString hint() const { return form1->Memo2->toolTip(); }

    std::vector<QString> errors() const
    {
        std::vector<QString> texts;
        for (const auto& s : fake.dialogs.shown) {
            if (s.kind == "error")
                texts.push_back(s.text);
        }
        return texts;
    }

    QTemporaryDir temp;
    QString program;
    QString desktop;
    QString shared;
    QString personal;
    testing_support::FakeServices fake;
    std::unique_ptr<gallerio::TForm1> form1;
    std::unique_ptr<gallerio::TForm14> form14;
    std::unique_ptr<gallerio::TForm2> form2;

private:
    Qt::MouseButtons m_held;
};

// Gives a window the outer bounds frame (frame and caption included, as the offscreen platform
// keeps them: a 2-pixel frame around decorated windows).
inline void placeFrame(QWidget* window, const QRect& frame)
{
    const QRect g = window->geometry();
    const QRect f = window->frameGeometry();
    window->setGeometry(frame.adjusted(g.left() - f.left(), g.top() - f.top(),
                                       g.right() - f.right(), g.bottom() - f.bottom()));
}

inline QByteArray memoFile(const QByteArray& utf8Lines)
{
    return kUtf8Bom + utf8Lines;
}

} // namespace shelltest
