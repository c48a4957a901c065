// SPDX-License-Identifier: GPL-3.0-or-later
// The works as pictures in the main window: the grid shows the works state's rows, filter and
// selection, and the pupil's clicks and keys there do what they do in the list.

#include "tests/shell/ShellWorld.h"
#include "tests/support/FakeTileSource.h"

#include "launcher/imaging/ThumbnailStore.h"
#include "launcher/imaging/TileLoader.h"
#include "launcher/shell/WorksGrid.h"
#include "platform/FileSystem.h"
#include "platform/widgets/StretchImage.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace shelltest
{
namespace
{

using gallerio::WorksGrid;
using testing_support::FakeTileSource;

// The start request is expected to carry the work's path inside double quotes, so that a path with
// spaces stays one argument.
QString quoted(const QString& s)
{
    return "\"" + s + "\"";
}

// The picture has one colour throughout and no alpha channel, so a single sampled pixel tells
// whose picture was painted.
QImage filled(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each channel may differ by up to 23, which leaves room for JPEG loss and scaling. It still tells
// the selection's colour from white: 204 against 255 in red is 51 apart and fails.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// The order of calls matters: works() fills the folder, start() opens the windows over it, and
// only then can pictures() or names() switch the view. The helpers that take a row count in the
// works state's current rows, so the same number can mean another work once the search has
// filtered them.
class GridView : public ::testing::Test
{
protected:
    // Works w0 ... w(n-1), each with a memo naming it.
    void works(int n)
    {
        // Numbers are padded to at least two digits, so name order and number order agree up to
        // w99 and row r is work r. With more works, w100 would come between w10 and w11 by name,
        // so a test with that many has to take the names from rows().
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
            w.work(w.shared, name + ".mwx");
            // The memo file ends its lines with CR LF, while the pane's text is compared with a
            // plain line feed, as in "w03\n".
            w.file(w.shared, name + ".txt", memoFile(name.toUtf8() + "\r\n"));
        }
    }
    void start()
    {
        w.start();
        // At its design size, as on a school laptop's screen.
        w.F().setMinimumSize(817, 606);
        // From here on a test decides when a tile is ready by calling deliver(), and reads what
        // the grid last asked for from lastWish().
        w.F().setTileSource(&tiles);
    }
    WorksGrid* grid() { return w.F().Grid; }
    // The keys go to the window and not to the grid or the list, so the same helper works
    // whichever view has the focus.
    void pictures() { QTest::keyClick(&w.F(), Qt::Key_2, Qt::ControlModifier); }
    void names() { QTest::keyClick(&w.F(), Qt::Key_1, Qt::ControlModifier); }
    QPoint centre(int row) { return grid()->tileRect(row).center(); }
    void clickTile(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid()->viewport(), button, {}, centre(row));
    }
    // Tiles are asked for, delivered and forgotten under the work's full path. The row must exist,
    // since at() does not allow an index outside the list.
    QString owner(int row) { return w.shared + "/" + w.F().works().rows().at(row); }
    // Both ends are included, so owners(0, 3) gives four paths.
    QStringList owners(int first, int last)
    {
        QStringList list;
        for (int r = first; r <= last; ++r)
            list << owner(r);
        return list;
    }
    // grab() paints the viewport at once, without waiting for the event loop. The image is a
    // snapshot, so a test takes a new one after each change it wants to see.
    QImage shot() { return grid()->viewport()->grab().toImage(); }
    // The middle of a tile's picture box, and a point just inside its top and left edges.
    QPoint boxCentre(int row)
    {
        // The box starts 6 pixels inside the cell and is 12 narrower than it. Its height is three
        // quarters of its width, so half the height is w * 3 / 8. For a cell 140 wide, w is 128
        // and the centre lies 70 from the left and 54 from the top. The local w hides the
        // fixture's w here.
        const QRect cell = grid()->tileRect(row);
        const int w = cell.width() - 12;
        return {cell.left() + 6 + w / 2, cell.top() + 6 + w * 3 / 8};
    }

    ShellWorld w;
    FakeTileSource tiles;
};

TEST_F(GridView, SwitchingViewsKeepsTheSelectionAndTheChoiceIsKept)
{
    works(5);
    start();
    w.click(2);
    pictures();
    ASSERT_TRUE(w.F().picturesShown());
    EXPECT_TRUE(w.list()->isHidden());
    EXPECT_TRUE(grid()->hasFocus());
    EXPECT_EQ(w.F().works().selectedRow(), 2);
    // The grid marks the works state's selection, and only it.
    const QImage image = shot();
    // The point is 5 pixels from the left, just outside the picture box that begins at 6, so it
    // shows the cell's own background and never the picture.
    const auto corner = [&](int row) {
        const QRect cell = grid()->tileRect(row);
        return image.pixelColor(cell.left() + 5, cell.bottom() - 4);
    };
    EXPECT_TRUE(near(corner(2), QColor(204, 228, 247)));
    EXPECT_TRUE(near(corner(1), Qt::white));

    // The step goes from row 2, chosen in the list, to row 3. That shows the grid moves from the
    // shared selection and not from a position of its own.
    QTest::keyClick(grid(), Qt::Key_Right);
    EXPECT_EQ(w.pane(), QStringLiteral("w03\n"));
    names();
    EXPECT_FALSE(w.F().picturesShown());
    EXPECT_TRUE(w.list()->hasFocus());
    EXPECT_EQ(w.list()->itemIndex(), 3);

    // The next start shows the view chosen last.
    pictures();
    // The two other windows were built with a pointer to form1, so they go first and form1 last.
    // The world and its settings stay, which makes the next start() a second run of the program.
    w.form2.reset();
    w.form14.reset();
    w.form1.reset();
    start();
    EXPECT_TRUE(w.F().picturesShown());
    // The view is remembered but the selection is not: a new start begins at the first work.
    EXPECT_EQ(w.F().works().selectedRow(), 0);
    EXPECT_TRUE(grid()->hasFocus()) << "start-up gives the first work's view the keys";
}

TEST_F(GridView, AStartShowsTheChosenViewWithoutWritingTheSettingsAndThePupilsChoiceIsKept)
{
    works(2);
    // As a teacher may have set it by hand: any rewrite would drop the comment.
    const QString file = w.fake.environment.settings;
    const QByteArray chosen("; pictures for the youngest\n[works]\npictures=true\n");
    writeBytes(file, chosen);
    start();
    ASSERT_TRUE(w.F().picturesShown());
    EXPECT_EQ(QString::fromUtf8(readBytes(file)), QString::fromUtf8(chosen));

    // A missing entry also reads as false, because an invalid QVariant converts to false. The
    // check that expects true after Ctrl+2 is the one that proves the entry is written.
    const auto kept = [&] {
        return QSettings(file, QSettings::IniFormat).value("works/pictures").toBool();
    };
    // The window started with pictures, so the first press leads back to the names.
    QTest::mouseClick(w.F().ViewButton, Qt::LeftButton);
    EXPECT_FALSE(w.F().picturesShown());
    EXPECT_FALSE(kept()) << "the button keeps the choice";
    pictures();
    EXPECT_TRUE(kept()) << "Ctrl+2 keeps the choice";
    names();
    EXPECT_FALSE(kept()) << "Ctrl+1 keeps the choice";
}

TEST_F(GridView, TheButtonBesideTheMagnifierSwitchesAndMovesNoOtherButton)
{
    works(2);
    start();
    const QRect magnifier = w.F().SearchButton->geometry();
    const QRect toggle = w.F().ViewButton->geometry();
    EXPECT_FALSE(toggle.intersects(magnifier));
    // The search goes down through nested panels too, so a button inside a smaller panel is also
    // compared.
    for (QToolButton* b : w.F().Panel1->findChildren<QToolButton*>()) {
        // A hidden button covers nothing on the screen, so its place does not count.
        if (b == w.F().ViewButton || b->isHidden())
            continue;
        // A button's geometry is relative to its own parent. Moving it by the parent's place in
        // Panel1 puts it in the same coordinates as the toggle, whose geometry is used as it is.
        // For a direct child of Panel1 the shift is (0, 0).
        const QRect r = b->geometry().translated(b->parentWidget()->mapTo(w.F().Panel1, QPoint()));
        EXPECT_FALSE(r.intersects(toggle)) << b->toolTip().toStdString();
    }
    QTest::mouseClick(w.F().ViewButton, Qt::LeftButton);
    EXPECT_TRUE(w.F().picturesShown());
    QTest::mouseClick(w.F().ViewButton, Qt::LeftButton);
    EXPECT_FALSE(w.F().picturesShown());
}

TEST_F(GridView, TheSearchFiltersTheGrid)
{
    for (const char* name : {"cat.mwx", "cow.mwx", "dog.mwx", "owl.mwx"})
        w.work(w.shared, name);
    start();
    pictures();
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.F().SearchEdit, QStringLiteral("co"));
    EXPECT_EQ(w.F().works().rows(), QStringList{QStringLiteral("cow.mwx")});
    // Rows are counted among the matches: cow.mwx is row 0 here, though it is not the folder's
    // first work.
    EXPECT_EQ(grid()->rowAt(centre(0)), 0);
    EXPECT_EQ(grid()->rowAt(centre(1)), -1) << "no second tile";
    EXPECT_EQ(tiles.lastWish(), QStringList{w.shared + "/cow.mwx"});

    // The match is chosen in the grid, and stays chosen when the whole folder is back.
    clickTile(0);
    QTest::keyClick(w.F().SearchEdit, Qt::Key_Escape);
    // The row number changes when the filter goes, so the selection is checked by name.
    EXPECT_EQ(w.F().works().selectedItem(), QStringLiteral("cow.mwx"));
    EXPECT_EQ(tiles.lastWish(), owners(0, 3));
    EXPECT_TRUE(grid()->hasFocus());
}

TEST_F(GridView, AClickSelectsAndTheMemoPictureAndCaptureNameFollow)
{
    works(3);
    // The picture lies beside the work under the same base name, and it has to be there before the
    // work is chosen.
    QImage(40, 30, QImage::Format_RGB32).save(w.shared + "/w01.jpeg", "JPEG");
    start();
    pictures();
    // Start-up selected the first work, so this goes into the memo of w00. It must come before the
    // click, because leaving the work is what saves it.
    w.type("!");
    clickTile(1);
    EXPECT_EQ(w.F().works().selectedRow(), 1);
    EXPECT_EQ(w.list()->itemIndex(), 1) << "the list follows the same selection";
    EXPECT_EQ(w.pane(), QStringLiteral("w01\n"));
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
    EXPECT_TRUE(w.F().Image4->hasPicture());
    EXPECT_EQ(w.form14->SavePictureDialog1.FileName, w.shared + "/w01.jpeg");
    EXPECT_EQ(readBytes(w.shared + "/w00.txt"), memoFile("w00\r\n!\r\n")) << "saved on leaving";
    // A click beside the tiles chooses nothing else.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      QPoint(grid()->viewport()->width() - 2, grid()->viewport()->height() - 2));
    EXPECT_EQ(w.F().works().selectedRow(), 1);
}

TEST_F(GridView, ADoubleClickOrEnterMakesTheListsStartRequest)
{
    for (const bool enter : {false, true}) {
        // Each round has a world of its own, so the request made in the first round is not counted
        // in the second.
        ShellWorld world;
        world.mwex();
        world.work(world.shared, "abc.mwx");
        world.work(world.shared, "tree.mwx");
        world.start();
        QTest::keyClick(&world.F(), Qt::Key_2, Qt::ControlModifier);
        WorksGrid* g = world.F().Grid;
        ASSERT_NE(g, nullptr);
        if (enter) {
            // One step to the right goes from abc.mwx, selected at the start, to tree.mwx in row
            // 1.
            QTest::keyClick(g, Qt::Key_Right);
            QTest::keyClick(g, Qt::Key_Return);
        } else {
            // A double-click: a click, then the second press that comes as the double-click.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->tileRect(1).center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->tileRect(1).center());
            QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, g->tileRect(1).center());
        }
        const QString work = world.shared + "/tree.mwx";
        const platform::StartRequest expected{world.form1.get(),
                                              QStringLiteral("OPEN"),
                                              world.program + "/MWEX/mwex.exe",
                                              quoted(work),
                                              QString(),
                                              platform::kSwShow};
        // Exactly one request: the single click that comes before the double-click must start
        // nothing itself.
        ASSERT_EQ(world.fake.shell.requests.size(), 1u) << enter;
        EXPECT_EQ(world.fake.shell.requests[0], expected) << enter;
        EXPECT_EQ(world.form14->SavePictureDialog1.FileName, world.shared + "/tree.jpeg");
        EXPECT_EQ(world.F().works().memo().tag, 1);
    }
}

// The rows are functions and not numbers, because the column count is known only once the grid has
// been laid out. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct Move {
    const char* name;
    Qt::Key key;
    // The row the move starts from and the row it reaches, from the grid's columns and the
    // number of works.
    std::function<int(int columns, int n)> from;
    std::function<int(int columns, int n)> to;
};

// GoogleTest finds this by the argument's namespace and prints the name in its messages, where it
// would otherwise print the raw bytes.
void PrintTo(const Move& m, std::ostream* os)
{
    *os << m.name;
}

// GridView is already a test fixture, so only the parameter interface is added; deriving from
// TestWithParam would bring in a second Test base.
class GridKeys : public GridView, public ::testing::WithParamInterface<Move>
{
};

TEST_P(GridKeys, MoveInTwoDimensionsAndThePaneFollows)
{
    // Seven is prime, so with 2 to 6 columns the last line is always shorter than the others,
    // which the move onto a shorter last line depends on.
    constexpr int n = 7;
    works(n);
    start();
    pictures();
    const int columns = grid()->columns();
    // A single column would leave no sideways move within a line, and seven or more would put all
    // the works on one line. Stopping here keeps the cases from being judged on a layout they were
    // not written for.
    ASSERT_GE(columns, 2);
    ASSERT_LT(columns, n);
    const Move& m = GetParam();
    // The start row is set through the works state and not by a click on a tile, so the key also
    // has to act on a selection made outside the grid.
    w.F().works().listClicked(m.from(columns, n));
    QTest::keyClick(grid(), m.key);
    const int to = m.to(columns, n);
    EXPECT_EQ(w.F().works().selectedRow(), to);
    EXPECT_EQ(w.list()->itemIndex(), to);
    EXPECT_EQ(w.pane(), QStringLiteral("w%1\n").arg(to, 2, 10, QLatin1Char('0')));
}

// The first row of the last line.
int lastLine(int c, int n)
{
    // Taking one off n first matters when the last line is full: 8 works in 4 columns give 7 / 4 *
    // 4 = 4, while 8 / 4 * 4 = 8 would be past the end. With 7 works in 4 columns the result is
    // also 4.
    return ((n - 1) / c) * c;
}

// With 4 columns and 7 works, the line's end case goes from 3 to 4, down a line from 1 to 5, and
// up a line from 5 to 1. Down onto the shorter last line starts at 3; row 7 below it does not
// exist, so the move ends at the last work, 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridKeys,
    ::testing::Values(
        Move{"RightToTheNext", Qt::Key_Right, [](int, int) { return 0; },
             [](int, int) { return 1; }},
        Move{"RightFromALinesEndToTheNextLine", Qt::Key_Right, [](int c, int) { return c - 1; },
             [](int c, int) { return c; }},
        Move{"LeftAtTheFirstStays", Qt::Key_Left, [](int, int) { return 0; },
             [](int, int) { return 0; }},
        Move{"DownALine", Qt::Key_Down, [](int, int) { return 1; },
             [](int c, int) { return c + 1; }},
        Move{"UpALine", Qt::Key_Up, [](int c, int) { return c + 1; }, [](int, int) { return 1; }},
        Move{"UpOnTheFirstLineStays", Qt::Key_Up, [](int, int) { return 1; },
             [](int, int) { return 1; }},
        Move{"DownOntoAShorterLastLine", Qt::Key_Down,
             [](int c, int n) { return lastLine(c, n) - 1; }, [](int, int n) { return n - 1; }},
        Move{"DownOnTheLastLineStays", Qt::Key_Down, [](int, int n) { return n - 1; },
             [](int, int n) { return n - 1; }},
        Move{"EndToTheLast", Qt::Key_End, [](int, int) { return 0; },
             [](int, int n) { return n - 1; }},
        Move{"HomeToTheFirst", Qt::Key_Home, [](int, int) { return 4; },
             [](int, int) { return 0; }}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST_F(GridView, TheRightButtonLetsGoOfTheWorkAndItsReleaseReadsTheFolderAgain)
{
    works(3);
    start();
    pictures();
    clickTile(1);
    w.type("x");
    // Only the press is sent, on another tile than the selected one. It drops the selection
    // without choosing the tile under it, and saves the memo of the work it leaves.
    QTest::mousePress(grid()->viewport(), Qt::RightButton, {}, centre(0));
    EXPECT_EQ(w.F().works().selectedRow(), -1);
    EXPECT_TRUE(w.F().works().RFLG());
    EXPECT_EQ(w.hint(), QStringLiteral("日にちのメモ"));
    EXPECT_EQ(readBytes(w.shared + "/w01.txt"), memoFile("w01\r\nx\r\n"));
    // The work is added between press and release, so it can show up below only if the folder is
    // read again after the press.
    w.work(w.shared, "new.mwx");
    QTest::mouseRelease(grid()->viewport(), Qt::RightButton, {}, centre(0));
    EXPECT_TRUE(w.F().works().rows().contains(QStringLiteral("new.mwx")));
    // Three works and the new one make four rows, so row 3 is the last of them.
    EXPECT_EQ(grid()->rowAt(centre(3)), 3) << "its tile is there";

    // With nothing selected, a move by keys selects the first work.
    QTest::keyClick(grid(), Qt::Key_Down);
    // The selection was -1, and Down goes to the first work and not a whole line further.
    EXPECT_EQ(w.F().works().selectedRow(), 0);
    EXPECT_FALSE(w.F().works().RFLG());
}

TEST_F(GridView, TilesAreAskedForWhatShowsThenAScreenBeyondAndNoneWhenHidden)
{
    works(60);
    start();
    pictures();
    auto [first, last] = grid()->shownRows();
    ASSERT_EQ(first, 0);
    // This keeps the next screen inside the 60 works. At the limit, last is 29 and screen is 30,
    // so the wish ends at 59, the last row.
    ASSERT_LT(last, 30);
    const int screen = last - first + 1;
    EXPECT_EQ(tiles.lastWish(), owners(0, last + screen));

    // Two lines down is enough to leave rows above the screen, so that the order of all three
    // parts can be checked.
    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->value() +
                                          2 * grid()->cellSize().height());
    std::tie(first, last) = grid()->shownRows();
    ASSERT_GT(first, 0);
    // The rows below run on for one screen and stop at row 59. The rows above follow from the
    // nearest upwards and stop at row 0. With rows 8 to 19 shown, the wish is 8 to 31, then 7 down
    // to 0.
    QStringList expected = owners(first, std::min(59, last + (last - first + 1)));
    for (int r = first - 1; r >= std::max(0, first - (last - first + 1)); --r)
        expected << owner(r);
    EXPECT_EQ(tiles.lastWish(), expected) << "shown first, then below, then above";

    names();
    // A hidden grid takes its wishes back, so no tiles are loaded for a view nobody sees.
    EXPECT_TRUE(tiles.lastWish().isEmpty());
}

struct Shape {
    const char* name;
    QSize size;
    QPoint outside; // from the box's centre, a point the fitted picture does not cover
};

void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.name;
}

class TileShapes : public GridView, public ::testing::WithParamInterface<Shape>
{
};

// The centre must turn red when the tile is delivered, while a point off the centre must not,
// which a picture stretched over the whole box would fail.
TEST_P(TileShapes, ArePaintedWhenReadyAndFittedWithoutDistortion)
{
    works(2);
    start();
    pictures();
    const QPoint middle = boxCentre(1);
    const QPoint outside = middle + GetParam().outside;
    EXPECT_FALSE(near(shot().pixelColor(middle), Qt::red)) << "a placeholder until it is ready";
    tiles.deliver(owner(1), filled(GetParam().size, Qt::red));
    const QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(middle), Qt::red));
    EXPECT_FALSE(near(image.pixelColor(outside), Qt::red)) << "not stretched to the box";
}

// In a box of 128 by 96 the wide picture reaches 16 pixels above the centre, so 30 above is still
// in the box but off the picture. The tall one shrinks to 24 by 96 and reaches 12 to the left, so
// 40 to the left is off it.
INSTANTIATE_TEST_SUITE_P(Shapes, TileShapes,
                         ::testing::Values(Shape{"Wide", QSize(128, 32), QPoint(0, -30)},
                                           Shape{"Tall", QSize(32, 128), QPoint(-40, 0)}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GridView, ANewPictureReplacesItsTile)
{
    works(3);
    start();
    pictures();
    tiles.deliver(owner(0), filled(QSize(128, 96), Qt::red));
    // This tile is there for comparison: it must still be red after the first one has been
    // replaced.
    tiles.deliver(owner(2), filled(QSize(128, 96), Qt::red));
    ASSERT_TRUE(near(shot().pixelColor(boxCentre(0)), Qt::red));

    // Saved under the work's name in other letters: still its picture.
    w.F().pictureSaved(w.shared + "/W00.JPEG");
    // The name is matched without regard to case, but the tile is forgotten under the work's own
    // spelling, the key it was delivered with.
    EXPECT_EQ(tiles.forgotten, QStringList{owner(0)});
    EXPECT_TRUE(tiles.lastWish().contains(owner(0))) << "asked for again at once";
    EXPECT_TRUE(near(shot().pixelColor(boxCentre(0)), Qt::red)) << "until the new one is ready";
    tiles.deliver(owner(0), filled(QSize(128, 96), Qt::blue));
    EXPECT_TRUE(near(shot().pixelColor(boxCentre(0)), Qt::blue));
    EXPECT_TRUE(near(shot().pixelColor(boxCentre(2)), Qt::red)) << "the others stay";

    // A picture of no work forgets nothing.
    w.F().pictureSaved(w.shared + "/2020_03_17.jpeg");
    // The count is still the 1 from before, as no work has that name.
    EXPECT_EQ(tiles.forgotten.size(), 1);
}

// Works w00 ... w05 with pictures in six colours, and their tiles in a thumbnail cache, as after
// an earlier start.
class CachedTiles : public GridView
{
protected:
    // The store is filled by a loader that ends with this function, so the tests' own loaders can
    // get the tiles only through the store. A failed assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        works(6);
        // The pictures have the box's proportions of 4 to 3, and the high JPEG quality keeps the
        // flat colours within what near() allows.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(filled(QSize(160, 120), colours[i])
                            .save(w.shared + QStringLiteral("/w%1.jpeg").arg(i, 2, 10, QChar('0')),
                                  "JPEG", 95));
        QStringList owners;
        for (int i = 0; i < 6; ++i)
            owners << w.shared + QStringLiteral("/w%1.mwx").arg(i, 2, 10, QChar('0'));
        gallerio::TileLoader filler(fs, &store, 128);
        filler.want(owners);
        // The wait has to come before the loader goes out of scope, so that all six tiles are
        // finished. It gives up after 20 seconds.
        ASSERT_TRUE(filler.waitForIdle(20000));
    }
    // The grid's tiles, checked against the pictures' colours.
    void expectTheTiles(const QImage& image)
    {
        for (int r = 0; r < 6; ++r)
            EXPECT_TRUE(near(image.pixelColor(boxCentre(r)), colours[r])) << "tile " << r;
    }

    // Any two of these differ by 255 in at least one channel, so a tile painted in the wrong place
    // cannot pass.
    const QColor colours[6] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QTemporaryDir cache;
    // Members are built in the order they are declared, so cache must stay above store, which
    // takes its path.
    const gallerio::ThumbnailStore store{cache.path(), 128};
    platform::FileSystem fs;
};

TEST_F(CachedTiles, SwitchingToThePicturesPaintsTheCachedTilesInTheFirstFrame)
{
    start();
    gallerio::TileLoader loader(fs, &store, 128);
    // The loader must be in place before the view is switched, since the first frame is the one
    // under test.
    w.F().setTileSource(&loader);
    pictures();
    // No turn of the event loop between: the frame is the first the pupil sees.
    expectTheTiles(shot());
    // No JPEG was decoded, so the colours came from the store.
    EXPECT_EQ(loader.stats().decodes, 0);
    // The loader ends with this function but the window lives on in the fixture, so the window is
    // handed the fixture's source first.
    w.F().setTileSource(&tiles);
}

TEST_F(CachedTiles, AStartInThePictureViewPaintsTheCachedTilesWithTheRest)
{
    // The grid's first paint is the window's one paint at the end of the start-up steps: every
    // tile shown must be in it, not follow in a later frame. The spy lets that paint be done,
    // then looks at which tiles the grid had.
    class FirstPaint : public QObject
    {
    public:
        gallerio::TileLoader* loader = nullptr;
        QStringList shownOwners;
        // It starts at -1 and not 0, so a grid that was never painted fails the check at the end.
        int missing = -1; // shown tiles still without their picture after the grid's first paint

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Only the first paint of a grid's direct child, its viewport, is taken. Once missing
            // has been counted, later paints pass through untouched.
            if (event->type() != QEvent::Paint || missing >= 0 || inside || !watched->parent() ||
                !qobject_cast<WorksGrid*>(watched->parent()))
                return false;
            // The filter sits on the application, so the event sent here comes through it again.
            // The flag lets that second pass go on to the widget and prevents endless recursion.
            inside = true;
            QCoreApplication::sendEvent(watched, event);
            inside = false;
            missing = 0;
            for (const QString& owner : std::as_const(shownOwners))
                missing += loader->tile(owner).isNull() ? 1 : 0;
            // The viewport has already had this event, so returning true keeps it from being
            // painted twice.
            return true;
        }

    private:
        bool inside = false;
    };
    // The temporary object writes the setting when it is destroyed at the end of the statement,
    // before the window that reads it is made.
    QSettings(w.fake.environment.settings, QSettings::IniFormat)
        .setValue(QStringLiteral("works/pictures"), true);
    gallerio::TileLoader loader(fs, &store, 128);
    FirstPaint spy;
    spy.loader = &loader;
    for (int i = 0; i < 6; ++i)
        spy.shownOwners << w.shared + QStringLiteral("/w%1.mwx").arg(i, 2, 10, QChar('0'));
    // It is installed before any window exists, so the grid's first paint cannot be missed.
    qApp->installEventFilter(&spy);
    // As start() does, with the loader given before the window is shown, as the program does.
    w.form1 = std::make_unique<gallerio::TForm1>(w.fake.services);
    w.form14 = std::make_unique<gallerio::TForm14>(w.fake.services, w.form1.get());
    w.form2 = std::make_unique<gallerio::TForm2>(w.fake.services, w.form1.get());
    w.form1->setWindows(w.form14.get(), w.form2.get());
    w.F().setTileSource(&loader);
    w.F().show();
    // Removed straight after show(), so only a paint done within show() itself counts.
    qApp->removeEventFilter(&spy);
    ASSERT_TRUE(w.F().picturesShown());
    // All six works must be on the screen, otherwise the count would include tiles the first paint
    // had no need of.
    ASSERT_EQ(grid()->shownRows(), std::make_pair(0, 5));
    EXPECT_EQ(spy.missing, 0);
    EXPECT_EQ(loader.stats().decodes, 0);
    w.F().setTileSource(&tiles);
}

TEST_F(GridView, ReadingTheFolderAgainKeepsTheScroll)
{
    works(60);
    start();
    pictures();
    grid()->scrollToWork(QStringLiteral("w30.mwx"));
    const QString top = grid()->topWork();
    // Makes sure the grid really scrolled; at the very top the rest would prove nothing.
    ASSERT_NE(top, QStringLiteral("w00.mwx"));
    w.work(w.shared, "a0.mwx"); // above every other
    w.F().refreshWorks();
    ASSERT_EQ(w.F().works().rows().first(), QStringLiteral("a0.mwx"));
    // The work at the top left is still on the top line, though it moved along it.
    const int row = static_cast<int>(w.F().works().rows().indexOf(top));
    // The new first work moves every other one on by one place. With 4 columns and w28 at the top
    // left, w28 becomes row 29, and the line that starts at row 28 still holds it.
    const int first = grid()->shownRows().first;
    EXPECT_GE(row, first);
    EXPECT_LT(row, first + grid()->columns());
}

TEST_F(GridView, ScaledTilesKeptStayWithinTwoScreensWhileScrollingThroughManyWorks)
{
    works(300);
    start();
    pictures();
    // Every tile is ready from the start, so each screen painted has pictures to scale and keep.
    for (const QString& item : w.F().works().rows())
        tiles.ready.insert(w.shared + "/" + item, filled(QSize(128, 96), Qt::red));
    QScrollBar* bar = grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    int most = 0;
    // Half a page at a time makes neighbouring screens overlap. The scroll bar holds the value at
    // its maximum, so the last round shows the end of the list even when top has gone past it.
    for (int top = 0;; top += bar->pageStep() / 2) {
        bar->setValue(top);
        // Setting the value alone may leave the painting for later; repaint() does it now, so the
        // count below belongs to this screen.
        grid()->viewport()->repaint();
        const auto [first, last] = grid()->shownRows();
        const int shown = last - first + 1;
        const int kept = grid()->scaledTilesKept();
        EXPECT_GE(kept, shown) << "the screen itself is kept, at " << top;
        // The limit is twice the tiles shown plus one line above and one below: 20 shown in 4
        // columns allow 2 * (20 + 8) = 56.
        EXPECT_LE(kept, 2 * (shown + 2 * grid()->columns())) << "at " << top;
        most = std::max(most, kept);
        if (top >= bar->maximum())
            break;
    }
    // A fixed limit well below the 300 works shows that the number kept does not grow with the
    // folder.
    EXPECT_LT(most, 120);
    EXPECT_TRUE(near(shot().pixelColor(boxCentre(grid()->shownRows().first)), Qt::red));
}

// tileName() is called without any window, so this needs no fixture.
TEST(GridNames, AreTheWorksNamesWithoutTheirExtension)
{
    // Only the last extension goes, in either case of letters, so v1.2.mwx keeps its first dot.
    // U+202E would reverse the text after it on the screen, so it is spelled out as visible
    // characters.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc.mwx"), QStringLiteral("abc")},
        {QStringLiteral("うみのさかな.MWX"), QStringLiteral("うみのさかな")},
        {QStringLiteral("v1.2.mwx"), QStringLiteral("v1.2")},
        {QString::fromUtf16(u"ab\u202Ec.mwx"), QStringLiteral("ab<U+202E>c")},
    };
    for (const auto& [item, shown] : cases)
        EXPECT_EQ(WorksGrid::tileName(item), shown) << item.toStdString();
}

} // namespace
} // namespace shelltest
