// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the main window from the keyboard alone, and the keyboard's place plain to
// see.
#include "ShellWorld.h"
#include "launcher/shell/WorksGrid.h"
#include "platform/widgets/FocusRing.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace shelltest;

namespace
{

// Each test gets a fresh window with two shared works and one personal, and begins with the
// keyboard in the works list.
class Keyboard : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running. The window must be active first,
    // because Qt reports no focus widget for an inactive application and the keys are aimed by
    // that widget.
    void SetUp() override
    {
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        w.work(w.personal, "C.mwx");
        w.mwex();
        w.start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form1.get()));
        ASSERT_EQ(QApplication::focusWidget(), w.list());
    }

    // Asks for the focused widget at every press, so a key lands where the one before it left the
    // keyboard. With no focus at all the window itself takes the key.
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.form1.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }

    // Into the bar from the works list (the bar comes before it), then Right steps along it.
    void toBarPlace(int steps)
    {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        // Shift+Tab comes back to the button last used, so Home is needed to count the steps from
        // a fixed place.
        key(Qt::Key_Home);
        for (int i = 0; i < steps; ++i)
            key(Qt::Key_Right);
    }

    ShellWorld w;
};

// All cases run in one window and build on each other: the first leaves the personal folder open,
// the second goes back to the shared one, where step 1 is SpeedButton4. The start request count of
// 1 holds because no earlier case starts a program.
TEST_F(Keyboard, EachBarCommandIsReachedByTabAndArrowsAndPressedByEnterOrSpace)
{
    gallerio::TForm1& F = w.F();
    struct Case {
        const char* name;
        int steps;
        int pressKey;
        // A pointer to member lets the table name a button without a window; F.*c.button finds it
        // in the form under test.
        QToolButton* gallerio::TForm1::*button;
        std::function<bool(ShellWorld&)> done;
    };
    using TForm1 = gallerio::TForm1;
    const std::vector<Case> cases = {
        {"わたしの作品", 2, Qt::Key_Return, &TForm1::SpeedButton7,
         [](ShellWorld& s) { return s.items() == QStringList{"C.mwx"}; }},
        {"みんなの作品", 0, Qt::Key_Space, &TForm1::SpeedButton6,
         [](ShellWorld& s) {
             return s.items() == QStringList({"A.mwx", "B.mwx"});
         }},
        {"新しくつくる", 4, Qt::Key_Enter, &TForm1::SpeedButton2,
         [](ShellWorld& s) { return s.fake.shell.requests.size() == 1; }},
        {"わたしへコピー", 1, Qt::Key_Return, &TForm1::SpeedButton4,
         [](ShellWorld& s) {
             // The check for an empty list comes first, since back() on an empty container is
             // undefined.
             return !s.fake.dialogs.shown.empty() && s.fake.dialogs.shown.back().kind == "confirm";
         }},
        // The language button gives its place to its pair, which keeps the keyboard.
        {"漢/あ", 6, Qt::Key_Space, &TForm1::SpeedButton10,
         [](ShellWorld& s) {
             return s.F().SpeedButton11->isVisible() &&
                    QApplication::focusWidget() == s.F().SpeedButton11;
         }},
        {"画面保存", 9, Qt::Key_Return, &TForm1::SpeedButton8,
         [](ShellWorld& s) { return s.F().Timer1.isActive(); }},
    };
    for (const Case& c : cases) {
        // toBarPlace() counts on Shift+Tab leading from the list into the bar, so every case
        // starts from the list again.
        w.list()->setFocus();
        toBarPlace(c.steps);
        EXPECT_EQ(focus(), F.*c.button) << c.name;
        key(c.pressKey);
        EXPECT_TRUE(c.done(w)) << c.name;
        // The capture command leaves Timer1 running; it is stopped once the case has seen it
        // active.
        if (F.Timer1.isActive())
            F.Timer1.stop();
    }
}

TEST_F(Keyboard, TabEntersTheBarOnceAndLeavesIt)
{
    gallerio::TForm1& F = w.F();
    // Three steps from SpeedButton6 pass SpeedButton4 and SpeedButton7 and end on SpeedButton1.
    toBarPlace(3);
    ASSERT_EQ(focus(), F.SpeedButton1);
    // Tab leaves the bar for the list, Shift+Tab comes back to the button last used.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), w.list());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), F.SpeedButton1);
    // Along the bar, past its end to its beginning; the hidden copy button is skipped.
    key(Qt::Key_End);
    EXPECT_EQ(focus(), F.SpeedButton8);
    key(Qt::Key_Right);
    EXPECT_EQ(focus(), F.SpeedButton6);
    key(Qt::Key_Right);
    EXPECT_EQ(focus(), F.SpeedButton4);
    // From SpeedButton4 the first Left reaches SpeedButton6, the second goes round the beginning
    // to SpeedButton8.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(focus(), F.SpeedButton8);
}

TEST_F(Keyboard, TheFolderButtonsHaveKeysOfTheirOwn)
{
    // The window starts in the shared folder, so Alt+W goes first; that way Alt+M also has a
    // change to show.
    key(Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(w.items(), QStringList{"C.mwx"});
    EXPECT_EQ(w.F().works().ListBox1Tag(), gallerio::PersonalFolder);
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(w.items(), QStringList({"A.mwx", "B.mwx"}));
    EXPECT_EQ(w.F().works().ListBox1Tag(), gallerio::SharedFolder);
}

TEST_F(Keyboard, TheFocusedControlIsFramedPlainly)
{
    gallerio::TForm1& F = w.F();
    // The pictures are shown once and put away, so the first cases run with a list that has come
    // back from a view switch.
    F.choosePictures(true);
    F.choosePictures(false);
    const QColor ring = platform::FocusRing::kColour;
    struct Case {
        const char* name;
        std::function<QWidget*()> control;
    };
    // The grid comes last because fetching it switches the view to the pictures, and the list case
    // needs the list on show. Each function runs only at its case's turn.
    const std::vector<Case> cases = {
        {"list", [&] { return static_cast<QWidget*>(F.ListBox1); }},
        {"memo", [&] { return static_cast<QWidget*>(F.Memo2); }},
        {"calendar", [&] { return static_cast<QWidget*>(F.MonthCalendar1); }},
        {"bar button", [&] { return static_cast<QWidget*>(F.SpeedButton7); }},
        {"grid",
         [&] {
             F.choosePictures(true);
             return static_cast<QWidget*>(F.Grid);
         }},
    };
    for (const Case& c : cases) {
        QWidget* control = c.control();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage shot = F.grab().toImage();
        const QPoint origin = control->mapTo(&F, QPoint(0, 0));
        // The left and the bottom edge of the control, half-way along.
        const QPoint left = origin + QPoint(0, control->height() / 2);
        // height() - 1 is the last row inside the control: row 99 for a height of 100. The frame
        // must therefore be drawn within the control's own rectangle.
        const QPoint bottom = origin + QPoint(control->width() / 2, control->height() - 1);
        // Widget positions are in logical pixels and the grabbed image in device pixels: at a
        // ratio of 2 the point (10, 50) is read at (20, 100).
        EXPECT_EQ(shot.pixelColor(left * shot.devicePixelRatio()), ring) << c.name;
        EXPECT_EQ(shot.pixelColor(bottom * shot.devicePixelRatio()), ring) << c.name;
        // No other control is framed meanwhile.
        int shown = 0;
        // Counts the visible rings in the whole window, so one left behind on the control of the
        // previous case makes the sum 2.
        for (const auto* r : F.findChildren<platform::FocusRing*>())
            shown += r->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1) << c.name;
    }
}

} // namespace
