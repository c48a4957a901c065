// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/WorksGrid.h"

#include "launcher/shell/WorksGridAccessible.h"

#include "launcher/imaging/TileSource.h"
#include "launcher/works/MemoPaths.h"
#include "launcher/works/WorksContext.h"
#include "launcher/works/WorksModel.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace gallerio
{

namespace
{

// Columns are counted with this width and then widened to share out the viewport, so it is a lower
// bound and not the usual width.
constexpr int kLeastCellWidth = 132;
constexpr int kPad = 6;
constexpr int kNameGap = 4;
constexpr int kNameLines = 2;
// Scaled tiles kept before the grid knows its size.
constexpr int kFittedKept = 24;
// The longest the first paint of a folder or of the view waits for the tiles that the
// thumbnail cache holds: a slow disk or network home paints placeholders rather than late.
constexpr int kFirstPaintTileWaitMs = 60;
const QColor kChosenBack(204, 228, 247);
const QColor kChosenEdge(0, 120, 215);

QFont nameFont()
{
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(14);
    return font;
}

} // namespace

// The grid follows the works state by signals: a model reset lays it out again, and a change of
// selection or current row scrolls to the row. New tiles only mark their cells for painting;
// paintEvent() then fetches and scales them. The budget for scaled tiles starts at 0 and gets its
// real size from layOut() at the end.
WorksGrid::WorksGrid(WorksContext& works, TileSource* tiles, QWidget* parent)
    : QAbstractScrollArea(parent), m_works(works), m_fitted(0)
{
    // Assistive technology reads the tiles as the items of a list.
    static const bool accessible =
        (QAccessible::installFactory(&WorksGridAccessible::factory), true);
    // The static exists for its initialiser alone, which installs the factory once however many
    // grids are made.
    Q_UNUSED(accessible);
    setAccessibleName(QStringLiteral("作品の絵"));
    setFont(nameFont());
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setToolTip(QStringLiteral("ダブルクリックでひらく"));
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    connect(&m_works.model(), &QAbstractItemModel::modelReset, this, &WorksGrid::rowsChanged);
    connect(&m_works.selection(), &QItemSelectionModel::selectionChanged, this,
            &WorksGrid::selectionChanged);
    connect(&m_works.selection(), &QItemSelectionModel::currentChanged, this,
            &WorksGrid::selectionChanged);
    connect(&m_works, &WorksContext::folderShown, this, [this] { m_firstPaint = true; });
    setTiles(tiles);
    layOut();
}

// The scaled tiles came from the old source, so they go. The wish is emptied too, or askForTiles()
// would find it unchanged and never ask the new source. A null source is allowed: each tile is
// then a placeholder.
void WorksGrid::setTiles(TileSource* tiles)
{
    if (m_tiles)
        disconnect(m_tiles, nullptr, this, nullptr);
    m_tiles = tiles;
    m_fitted.clear();
    m_wish.clear();
    if (m_tiles)
        connect(m_tiles, &TileSource::tileChanged, this, &WorksGrid::tileChanged);
    askForTiles();
    viewport()->update();
}

QString WorksGrid::tileName(const QString& item)
{
    return WorksModel::shownName(item);
}

// At least 1 even in a viewport narrower than a cell, because the row arithmetic divides by it.
int WorksGrid::columns() const
{
    return std::max(1, viewport()->width() / kLeastCellWidth);
}

QSize WorksGrid::cellSize() const
{
    // A viewport 500 wide gives 500 / 132 = 3 columns of 166. The picture box is then 154 by 115,
    // and the cell 131 high plus two lines of text.
    const int width = std::max(kLeastCellWidth, viewport()->width() / columns());
    const int boxWidth = width - 2 * kPad;
    const int boxHeight = boxWidth * 3 / 4;
    const int names = QFontMetrics(font()).lineSpacing() * kNameLines;
    return {width, kPad + boxHeight + kNameGap + names + kPad};
}

QRect WorksGrid::tileRect(int row) const
{
    const QSize cell = cellSize();
    const int c = columns();
    return QRect(
        QPoint((row % c) * cell.width(), (row / c) * cell.height() - verticalScrollBar()->value()),
        cell);
}

// The inverse of tileRect(). The strip that the division leaves over at the right edge belongs to
// no tile.
int WorksGrid::rowAt(const QPoint& point) const
{
    const QSize cell = cellSize();
    const int c = columns();
    if (point.x() < 0 || point.x() >= c * cell.width())
        return -1;
    const int y = point.y() + verticalScrollBar()->value();
    if (point.y() < 0 || y < 0)
        return -1;
    const int row = (y / cell.height()) * c + point.x() / cell.width();
    // The free cells after the last work give a row past the end.
    return row < m_works.rows().size() ? row : -1;
}

std::pair<int, int> WorksGrid::shownRows() const
{
    const int n = static_cast<int>(m_works.rows().size());
    const int h = cellSize().height();
    const int c = columns();
    const int top = verticalScrollBar()->value();
    const int first = (top / h) * c;
    // Lines seen in part count. With cells 200 high, 3 columns, 20 works, a scroll of 250 and a
    // viewport 400 high, first is 3 and last is (649 / 200 + 1) * 3 - 1 = 11. The - 1 after the
    // height leaves out a line that starts just below the edge. Without works last is -1.
    const int last = std::min(n - 1, ((top + viewport()->height() - 1) / h + 1) * c - 1);
    return {first, last};
}

int WorksGrid::rowsOnScreen() const
{
    // Only lines that fit whole count, but at least one, so that the page keys still move in a
    // very low viewport.
    return std::max(1, viewport()->height() / cellSize().height());
}

QString WorksGrid::topWork() const
{
    const auto [first, last] = shownRows();
    return first <= last ? m_works.rows().at(first) : QString();
}

// Puts the work's line at the top, as far as the scroll range allows; a work no longer listed
// leaves the view where it is.
void WorksGrid::scrollToWork(const QString& item)
{
    const int row = static_cast<int>(m_works.rows().indexOf(item));
    if (row < 0)
        return;
    verticalScrollBar()->setValue((row / columns()) * cellSize().height());
}

void WorksGrid::scrollToRow(int row)
{
    if (row < 0 || row >= m_works.rows().size())
        return;
    const int h = cellSize().height();
    const int top = (row / columns()) * h;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + h > bar->value() + viewport()->height())
        bar->setValue(top + h - viewport()->height());
}

// Needed after each change of the rows or of the viewport's size, since the scroll range and the
// tile budget both follow from them. A shorter range can pull the scroll value back, which runs
// scrollContentsBy() from in here.
void WorksGrid::layOut()
{
    const QSize cell = cellSize();
    const int n = static_cast<int>(m_works.rows().size());
    // Rounded up: 7 works in 3 columns take (7 + 2) / 3 = 3 lines.
    const int lines = (n + columns() - 1) / columns();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, lines * cell.height() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(1, cell.height() / 3));
    // The tiles of a screen, the lines it shows in part included, and as many again: scrolling
    // back a screen paints without scaling, and a large window's grid stays a few megabytes.
    const int screen = (viewport()->height() / cell.height() + 2) * columns();
    const QSize box = pictureBox(QRect(QPoint(), cell)).size() * devicePixelRatioF();
    // Counted in device pixels, as fittedTile() stores them: a box of 154 by 115 at ratio 2 and 32
    // bits takes 308 * 230 * 4 = 283360 bytes, plus the cache's overhead.
    const qint64 boxBytes = qint64(box.width()) * box.height() * QPixmap::defaultDepth() / 8 +
                            PictureCacheOf<QPixmap>::kEntryOverhead;
    m_fitted.setBudget(std::max(kFittedKept, 2 * screen) * boxBytes);
}

// This path is the key under which a tile is asked for, kept and reported as changed. The row must
// be a listed one.
QString WorksGrid::ownerOf(int row) const
{
    return MemoPaths::workPath(m_works.KIJUNDIRNOW(), m_works.rows().at(row));
}

void WorksGrid::askForTiles()
{
    if (!m_tiles)
        return;
    QStringList wish;
    // The wish stays empty while the grid is hidden. Otherwise the shown rows come first, which
    // paintEvent() relies on, then a screen below, then a screen above. With rows 3 to 11 of 20
    // shown, that is 3 to 11, 12 to 19, then 2 down to 0.
    if (isVisible()) {
        const auto [first, last] = shownRows();
        const int n = static_cast<int>(m_works.rows().size());
        const int screen = std::max(0, last - first + 1);
        for (int r = first; r <= last; ++r)
            wish << ownerOf(r);
        for (int r = last + 1; r < std::min(n, last + 1 + screen); ++r)
            wish << ownerOf(r);
        for (int r = first - 1; r >= std::max(0, first - screen); --r)
            wish << ownerOf(r);
    }
    // Scrolling by a few pixels often leaves the same rows on show, and the source is then not
    // asked again. Code that needs a fresh request clears m_wish first.
    if (wish == m_wish)
        return;
    m_wish = wish;
    m_tiles->want(wish);
}

// The window keeps the place over a rebuild (both views alike).
void WorksGrid::rowsChanged()
{
    if (QAccessible::isActive()) {
        // The old tiles go before the reorder is announced, since a reader may ask for the
        // children while handling it. The cast relies on the factory installed in the constructor.
        if (auto* me =
                static_cast<WorksGridAccessible*>(QAccessible::queryAccessibleInterface(this)))
            me->dropTiles();
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    // The layout comes first: it brings the scroll value into the new range, and askForTiles()
    // works out the shown rows from that value. Scaled tiles are kept, as they go by path and not
    // by row.
    layOut();
    askForTiles();
    viewport()->update();
}

// Connected to two signals, so one move can run it twice; the second scroll then finds the row in
// view and does nothing.
void WorksGrid::selectionChanged()
{
    const int row = m_works.selectedRow();
    scrollToRow(row);
    viewport()->update();
    // Focus is announced only while the grid has the keyboard, so that a selection made from
    // elsewhere does not draw a reader here.
    if (QAccessible::isActive() && row >= 0 && hasFocus()) {
        if (QAccessibleInterface* me = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface* tile = me->child(row)) {
                QAccessibleEvent focus(tile, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

void WorksGrid::tileChanged(const QString& ownerPath)
{
    // The scaled copy must go first, or the repaint would find it and show the old picture.
    // Outside a first paint m_settling is null and contains no tile, so each shown match is
    // updated.
    m_fitted.remove(ownerPath);
    const auto [first, last] = shownRows();
    for (int r = first; r <= last; ++r) {
        // Not again where the paint under way is about to paint it.
        if (ownerOf(r) == ownerPath && !m_settling.contains(tileRect(r)))
            viewport()->update(tileRect(r));
    }
}

void WorksGrid::pictureChanged(const QString& ownerPath)
{
    if (!m_tiles)
        return;
    m_tiles->forget(ownerPath);
    // Asked again at once; the old tile stays on show until the new one is ready.
    m_wish.clear();
    askForTiles();
    // A work outside the wish has not been asked for, so no new tile is due to replace its scaled
    // copy; the copy is dropped here instead.
    if (!m_wish.contains(ownerPath))
        m_fitted.remove(ownerPath);
}

// The 3 / 4 and the padding must agree with cellSize(), which leaves room for the name under this
// box.
QRect WorksGrid::pictureBox(const QRect& cell) const
{
    const int w = cell.width() - 2 * kPad;
    return {cell.left() + kPad, cell.top() + kPad, w, w * 3 / 4};
}

// Returns a null pixmap without a source or while the source has no tile. Nothing is stored then,
// so a later paint asks again.
QPixmap WorksGrid::fittedTile(int row, const QSize& box)
{
    if (!m_tiles)
        return {};
    // All kept tiles are scaled for one box size, and the key does not include it, so another size
    // empties the cache.
    if (box != m_fittedBox) {
        m_fitted.clear();
        m_fittedBox = box;
    }
    const QString owner = ownerOf(row);
    if (const std::optional<QPixmap> kept = m_fitted.find(owner))
        return *kept;
    const QImage tile = m_tiles->tile(owner);
    if (tile.isNull())
        return {};
    // In the screen's pixels, so that a scaled screen shows it sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap fitted =
        QPixmap::fromImage(tile.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Makes the pixmap count in logical pixels: 308 device pixels at ratio 2 are drawn 154 wide.
    fitted.setDevicePixelRatio(ratio);
    m_fitted.store(owner, fitted);
    return fitted;
}

// Drawn once for each change of box size and shared by all tiles without a picture. The reference
// holds until a call with another size.
const QPixmap& WorksGrid::placeholder(const QSize& box)
{
    if (m_placeholder.size() == box)
        return m_placeholder;
    m_placeholder = QPixmap(box);
    m_placeholder.fill(Qt::transparent);
    QPainter p(&m_placeholder);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(box)).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(200, 200, 200), 1.5));
    p.setBrush(QColor(240, 240, 240));
    p.drawRoundedRect(r, 6, 6);
    // A small drawn landscape: a sun and two hills, a picture still to be made.
    const qreal u = std::min(r.width(), r.height()) / 6;
    // The shapes are placed from the centre in units of u, a sixth of the shorter side, so the
    // drawing grows with the box.
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(205, 205, 205));
    p.drawEllipse(QPointF(c.x() + 1.2 * u, c.y() - 0.9 * u), 0.55 * u, 0.55 * u);
    QPainterPath hills;
    hills.moveTo(c.x() - 2.2 * u, c.y() + 1.3 * u);
    hills.lineTo(c.x() - 0.8 * u, c.y() - 0.6 * u);
    hills.lineTo(c.x() + 0.2 * u, c.y() + 0.5 * u);
    hills.lineTo(c.x() + 0.9 * u, c.y() - 0.1 * u);
    hills.lineTo(c.x() + 2.2 * u, c.y() + 1.3 * u);
    hills.closeSubpath();
    p.drawPath(hills);
    return m_placeholder;
}

void WorksGrid::paintTile(QPainter& p, int row, const QRect& cell, bool selected)
{
    if (selected) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kChosenEdge, 2));
        p.setBrush(kChosenBack);
        p.drawRoundedRect(QRectF(cell).adjusted(2, 2, -2, -2), 6, 6);
        // The painter goes on to the other tiles, so the setting is put back.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    const QRect box = pictureBox(cell);
    const QPixmap tile = fittedTile(row, box.size());
    if (tile.isNull()) {
        p.drawPixmap(box.topLeft(), placeholder(box.size()));
    } else {
        // The tile keeps its proportions and may be smaller than the box, so it is centred: one
        // 100 wide in a box of 154 starts 27 in.
        const QSize size = tile.deviceIndependentSize().toSize();
        const QRect at(QPoint(box.left() + (box.width() - size.width()) / 2,
                              box.top() + (box.height() - size.height()) / 2),
                       size);
        p.drawPixmap(at, tile);
    }

    // The name below, on two lines at most: Japanese names have no spaces to break at, so a
    // line breaks between any two characters when it must; what the two lines cannot hold is
    // cut with an ellipsis.
    const QString name = tileName(m_works.rows().at(row));
    const int width = cell.width() - 2 * kPad;
    const QFontMetrics fm(font());
    QTextLayout layout(name, font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < kNameLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last line takes the whole rest of the name, not just what the layout fitted on it;
        // otherwise elidedText() would see nothing to cut and no ellipsis would show.
        if (i == kNameLines - 1)
            lines << fm.elidedText(name.mid(line.textStart()), Qt::ElideRight, width);
        else
            lines << name.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    p.setPen(Qt::black);
    // QRect::bottom() is the last row of pixels inside the box, hence the + 1.
    int y = box.bottom() + 1 + kNameGap;
    for (const QString& line : lines) {
        p.drawText(QRect(cell.left() + kPad, y, width, fm.lineSpacing()),
                   Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void WorksGrid::paintEvent(QPaintEvent* event)
{
    // The tiles the cache holds were read while the window did the rest (at start-up, the
    // steps): painted now with the rest, they do not pop in a frame later. A tile still to be
    // decoded comes when it is ready.
    if (std::exchange(m_firstPaint, false) && m_tiles) {
        // Tiles that arrive during settle() report through tileChanged(), which skips the cells
        // inside this region because they are painted below anyway.
        m_settling = event->rect();
        // Brings m_wish up to date with the rows shown now, since its head is handed to settle().
        askForTiles();
        const auto [first, last] = shownRows();
        // The wish begins with the shown rows.
        if (first <= last)
            m_tiles->settle(m_wish.mid(0, last - first + 1), kFirstPaintTileWaitMs);
        m_settling = QRect();
    }
    QPainter p(viewport());
    const auto [first, last] = shownRows();
    const int selected = m_works.selectedRow();
    for (int r = first; r <= last; ++r) {
        const QRect cell = tileRect(r);
        if (cell.intersects(event->rect()))
            paintTile(p, r, cell, r == selected);
    }
}

void WorksGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layOut();
    askForTiles();
}

// The distances are not used: the whole viewport is painted again, mostly from scaled tiles
// already kept.
void WorksGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    askForTiles();
}

void WorksGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Set on each show, so that coming back from the list also waits briefly for cached tiles.
    m_firstPaint = true;
    layOut();
    scrollToRow(m_works.selectedRow());
    askForTiles();
}

void WorksGrid::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // The list is shown instead: no tile is wanted any more.
    askForTiles();
}

// Gives the row a key leads to, or -1 for a key that does not move or a grid without works. At an
// edge it can return from itself.
int WorksGrid::targetOfKey(int key, int from) const
{
    const int n = static_cast<int>(m_works.rows().size());
    if (n == 0)
        return -1;
    const int c = columns();
    // Without a current row, End goes to the last work and the other moving keys to the first.
    if (from < 0) {
        switch (key) {
        case Qt::Key_End:
            return n - 1;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return 0;
        default:
            return -1;
        }
    }
    switch (key) {
    case Qt::Key_Left:
        return std::max(0, from - 1);
    case Qt::Key_Right:
        return std::min(n - 1, from + 1);
    case Qt::Key_Up:
        return from >= c ? from - c : from;
    case Qt::Key_Down:
        // From a line above a shorter last line, down goes to the last work.
        if (from + c < n)
            return from + c;
        // With 7 works in 3 columns, down from row 5 finds no row 8 and goes to 6, the last work;
        // from row 6, already on the last line, it stays.
        return from / c < (n - 1) / c ? n - 1 : from;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return n - 1;
    case Qt::Key_PageUp:
        // Stops on the top line in the same column: from row 4 with 3 columns and 2 lines on
        // screen, max(1, -2) gives 1. Page down instead goes to the last work when it would pass
        // the end.
        return std::max(from % c, from - c * rowsOnScreen());
    case Qt::Key_PageDown: {
        const int to = from + c * rowsOnScreen();
        return to < n ? to : n - 1;
    }
    default:
        return -1;
    }
}

// The grid does not move the selection itself. It reports the key and the row, and a change made
// in the selection model comes back through selectionChanged().
void WorksGrid::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key());
    // Arrows on the keypad carry KeypadModifier and still move; with any other modifier the key is
    // no move.
    const int target = (event->modifiers() & ~Qt::KeypadModifier)
                           ? -1
                           : targetOfKey(event->key(), m_works.currentRow());
    if (target < 0) {
        // Already reported by keyDown, so it is accepted here and does not go on to the parent as
        // well.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
        else
            QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // The move starts from the current row but is compared with the selected one, so a key that
    // stays in place still chooses a row that is current and not selected.
    if (target != m_works.selectedRow())
        emit keyChose(target);
}

} // namespace gallerio
