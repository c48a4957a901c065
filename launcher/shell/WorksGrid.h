// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/PictureCache.h"
#include "launcher/imaging/TileSource.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

namespace gallerio
{

class WorksContext;

// The works as pictures: a grid of tiles, each the work's picture fitted into its box (or a drawn
// placeholder) with the work's name below. It draws the works state's model and marks the
// selection of its selection model, which the list shares; it keeps no list or selection of its
// own. The pupil's keys are reported by row as the list reports them, and its mouse by the
// window's RowPointer, so that the window handles both views with the same routines.
class WorksGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    WorksGrid(WorksContext& works, TileSource* tiles, QWidget* parent = nullptr);

    void setTiles(TileSource* tiles);
    const WorksContext& works() const { return m_works; }

    // Geometry, in the viewport's coordinates.
    int columns() const;
    QSize cellSize() const;
    QRect tileRect(int row) const;
    // The row whose tile is at point, -1 where there is none.
    int rowAt(const QPoint& point) const;
    // The rows whose tiles show, first and last; last < first when none does.
    std::pair<int, int> shownRows() const;

    // The work at the top left, and back to it after the rows were rebuilt (scroll keeping).
    QString topWork() const;
    void scrollToWork(const QString& item);
    void scrollToRow(int row);
    // The scroll range laid out for the rows as they are now.
    void layOutRows() { layOut(); }

    // A work's picture was saved anew: its tile is read again and replaces the old one as soon
    // as it is ready.
    void pictureChanged(const QString& ownerPath);

    // The name a tile shows: the work's name without its extension, with bidirectional
    // controls spelt out as the list spells them.
    static QString tileName(const QString& item);

    // The tiles kept scaled to their box.
    int scaledTilesKept() const { return m_fitted.count(); }

signals:
    void keyDown(int key);
    // A key moves to row.
    void keyChose(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rowsChanged();
    void selectionChanged();
    void tileChanged(const QString& ownerPath);
    void layOut();
    // Asks the tile source for the tiles shown and a screen's worth on either side, when that
    // wish changed.
    void askForTiles();
    QString ownerOf(int row) const;
    QRect pictureBox(const QRect& cell) const;
    QPixmap fittedTile(int row, const QSize& box);
    const QPixmap& placeholder(const QSize& box);
    void paintTile(QPainter& p, int row, const QRect& cell, bool selected);
    int rowsOnScreen() const;
    int targetOfKey(int key, int from) const;

    WorksContext& m_works;
    QPointer<TileSource> m_tiles;
    QStringList m_wish; // the last wish given to the tile source
    // The next paint is the first of a folder or of the view: it waits a moment for the tiles
    // that need no decode.
    bool m_firstPaint = true;
    QRect m_settling; // the region of the paint waiting for them
    // Tiles scaled to their box, by owner path: scrolling paints without scaling again.
    PictureCacheOf<QPixmap> m_fitted; // the tiles in the screen's pixels, by work
    QSize m_fittedBox;
    QPixmap m_placeholder;
};

} // namespace gallerio
