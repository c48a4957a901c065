// SPDX-License-Identifier: GPL-3.0-or-later
// The works list or the works as pictures: two views of the same rows, filter and selection.
#include "launcher/shell/TForm1.h"

#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/TileSource.h"
#include "launcher/shell/ButtonPictures.h"
#include "launcher/shell/WorksGrid.h"
#include "launcher/works/MemoPaths.h"
#include "platform/Environment.h"
#include "platform/Services.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/VclListBox.h"

#include <QPainter>
#include <QSettings>
#include <QShortcut>

#include <QToolButton>
#include <QVBoxLayout>

namespace gallerio
{

namespace
{

// Holds a bool. A settings file without this key reads as false in showChosenView, so the list is
// the view until a choice is stored.
const QString kPicturesKey = QStringLiteral("works/pictures");

QPixmap gridPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 80, 140), 1.5));
    const QColor fills[] = {{250, 200, 90}, {120, 200, 120}, {120, 170, 240}, {240, 130, 130}};
    // Counts through a 2 by 2 block, with the column from the remainder and the row from the
    // quotient: i = 2 gives column 0, row 1, a square at (4, 17). The 13 step leaves a gap of 2
    // between squares 11 wide.
    for (int i = 0; i < 4; ++i) {
        const int column = i % 2;
        const int row = i / 2;
        p.setBrush(fills[i]);
        p.drawRoundedRect(QRectF(4 + column * 13, 4 + row * 13, 11, 11), 2, 2);
    }
    return pixmap;
}

QPixmap listPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        // The four lines sit at y = 7, 13, 19 and 25, inside the 32 pixel picture.
        const qreal y = 7 + i * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 80, 140));
        p.drawEllipse(QPointF(6, y), 1.8, 1.8);
        p.setPen(QPen(QColor(40, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, y), QPointF(28, y));
    }
    return pixmap;
}

} // namespace

void TForm1::buildViews()
{
    // In the bar's free space beside the magnifier, so that none of the bar's buttons moves.
    ViewButton = new QToolButton(Panel1);
    ViewButton->setAutoRaise(true);
    ViewButton->setIconSize(QSize(32, 32));
    ViewButton->setGeometry(719, 17, 38, 38);
    // A click must not take the keyboard from the works: showPictures looks at where the focus is
    // to decide whether the new view gets it.
    ViewButton->setFocusPolicy(Qt::NoFocus);
    ViewButton->setCursor(Qt::PointingHandCursor);
    connect(ViewButton, &QToolButton::clicked, this, [this] { choosePictures(!picturesShown()); });
    showViewButton();

    auto* list = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(list, &QShortcut::activated, this, [this] { choosePictures(false); });
    auto* pictures = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_2), this);
    connect(pictures, &QShortcut::activated, this, [this] { choosePictures(true); });
}

// The button shows the view it leads to.
void TForm1::showViewButton()
{
    const bool pictures = picturesShown();
    ViewButton->setIcon(drawnIcon(pictures ? listPicture : gridPicture));
    ViewButton->setToolTip(pictures ? QStringLiteral("なまえ で ならべる (Ctrl+1)")
                                    : QStringLiteral("え で ならべる (Ctrl+2)"));
    ViewButton->setAccessibleName(pictures ? QStringLiteral("なまえ で ならべる")
                                           : QStringLiteral("え で ならべる"));
}

void TForm1::buildGrid()
{
    // m_tiles may still be null here; setTileSource hands a later source to the grid.
    Grid = new WorksGrid(m_works, m_tiles, Panel3);
    Grid->setVisible(false);
    static_cast<QVBoxLayout*>(Panel3->layout())->addWidget(Grid);
    // Tab reaches the pictures where it reaches the list.
    setTabOrder(ListBox1, Grid);
    platform::FocusRing::attach(Grid);
    connectPointer(Grid, [this](const QPoint& p) { return Grid->rowAt(p); });
    connect(Grid, &WorksGrid::keyChose, this, &TForm1::selectWork);
    connect(Grid, &WorksGrid::keyDown, this, &TForm1::ListBox1KeyDown);
    // The search line and the grid are each built on first use, in either order. This covers the
    // line built first; buildSearchLine covers the grid built first.
    if (m_searchKeys)
        Grid->installEventFilter(m_searchKeys);
}

bool TForm1::picturesShown() const
{
    // isHidden tells whether the grid itself was hidden, so the answer holds even while the window
    // is not on screen, where isVisible would be false.
    return Grid && !Grid->isHidden();
}

QWidget* TForm1::worksView() const
{
    return picturesShown() ? static_cast<QWidget*>(Grid) : static_cast<QWidget*>(ListBox1);
}

void TForm1::showPictures(bool pictures)
{
    if (pictures == picturesShown())
        return;
    // Read before the switch, because hiding a view that has the focus takes the focus from it.
    const bool hadFocus = worksView()->hasFocus();
    if (pictures && !Grid)
        buildGrid();
    if (pictures) {
        ListBox1->setVisible(false);
        Grid->setVisible(true);
        // Laid out now, so that its tiles are where the next click finds them.
        Panel3->layout()->activate();
    } else {
        Grid->setVisible(false);
        ListBox1->setVisible(true);
        // The selection may have moved while the pictures were shown, so the list is scrolled to
        // it.
        if (m_works.selectedRow() >= 0)
            ListBox1->scrollTo(m_works.selection().currentIndex());
    }
    // Comes after the switch, since it asks picturesShown which viewport the label belongs in.
    showNotFound();
    // The keyboard goes to the new view if the old one had it or if no visible widget holds it; a
    // pupil typing in the memo or the search line keeps their place.
    if (hadFocus || !focusWidget() || focusWidget()->isHidden())
        worksView()->setFocus(Qt::OtherFocusReason);
    showViewButton();
}

void TForm1::choosePictures(bool pictures)
{
    showPictures(pictures);
    // Stored even when showPictures had nothing to change. The temporary QSettings writes its
    // value out when it is destroyed at the end of the statement.
    QSettings(m_services.environment.settingsFile(), QSettings::IniFormat)
        .setValue(kPicturesKey, pictures);
}

void TForm1::showChosenView()
{
    // Calls showPictures rather than choosePictures, so restoring the choice does not write it
    // again. For the list there is nothing to do, and the grid stays unbuilt.
    if (QSettings(m_services.environment.settingsFile(), QSettings::IniFormat)
            .value(kPicturesKey, false)
            .toBool())
        showPictures(true);
}

void TForm1::setTileSource(TileSource* tiles)
{
    m_tiles = tiles;
    if (Grid)
        Grid->setTiles(tiles);
}

void TForm1::pictureSaved(const QString& path)
{
    // The work whose picture it is, whichever the pupil named.
    for (const QString& row : m_works.rows()) {
        const QString owner = MemoPaths::workPath(m_works.KIJUNDIRNOW(), row);
        if (!isPreviewCandidate(owner, path))
            continue;
        // A grid is told itself, as it draws the tile; before one is built only the source has to
        // drop what it holds for the work. The loop goes on after a match, so several works can be
        // refreshed by one picture.
        if (Grid)
            Grid->pictureChanged(owner);
        else if (m_tiles)
            m_tiles->forget(owner);
    }
}

} // namespace gallerio
