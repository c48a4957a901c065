// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/WorksGridAccessible.h"

#include "launcher/shell/WorksGrid.h"
#include "launcher/works/WorksContext.h"

namespace gallerio
{

namespace
{

// Presents the grid to assistive technology as a list whose tiles have no widgets of their own.
// Each tile interface holds just its row number and asks the grid for name, place and state on
// every call. Tiles are made when a row is first asked for, registered with Qt and remembered by
// id in m_tiles, so later calls return the same object. A tile stands for a row, not a work, so
// dropTiles has to run when the rows change.
class TileAccessible : public QAccessibleInterface
{
public:
    TileAccessible(WorksGridAccessible* grid, int row) : m_grid(grid), m_row(row) {}

    // A client may keep a tile after the list has shrunk: with 3 rows left, the tile for row 3
    // turns invalid.
    bool isValid() const override { return m_grid->isValid() && m_row < m_grid->childCount(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_grid; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return WorksGrid::tileName(m_grid->grid()->works().rows().value(m_row));
    }

    QRect rect() const override
    {
        WorksGrid* grid = m_grid->grid();
        const QRect r = grid->tileRect(m_row);
        // tileRect is in viewport coordinates, while Qt expects screen coordinates here.
        return QRect(grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        WorksGrid* grid = m_grid->grid();
        const bool selected = grid->works().selectedRow() == m_row;
        s.selected = selected;
        s.focused = selected && grid->hasFocus();
        const QRect shown = grid->viewport()->rect();
        // A tile scrolled out of the viewport stays a child of the list and is reported as
        // invisible and offscreen instead.
        s.invisible = !grid->isVisible() || !shown.intersects(grid->tileRect(m_row));
        s.offscreen = s.invisible;
        return s;
    }

private:
    WorksGridAccessible* m_grid;
    int m_row;
};

} // namespace

WorksGridAccessible::WorksGridAccessible(WorksGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List, grid->accessibleName())
{
}

WorksGridAccessible::~WorksGridAccessible()
{
    // Tiles hold a raw pointer to this object, so they must go before it does.
    dropTiles();
}

QAccessibleInterface* WorksGridAccessible::factory(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<WorksGrid*>(object))
        return new WorksGridAccessible(grid);
    return nullptr;
}

WorksGrid* WorksGridAccessible::grid() const
{
    return static_cast<WorksGrid*>(widget());
}

int WorksGridAccessible::childCount() const
{
    return int(grid()->works().rows().size());
}

QAccessibleInterface* WorksGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto it = m_tiles.constFind(index); it != m_tiles.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* tile = new TileAccessible(const_cast<WorksGridAccessible*>(this), index);
    // Registering hands the tile to Qt's cache, so dropTiles frees it by id and nothing here
    // deletes it directly.
    m_tiles.insert(index, QAccessible::registerAccessibleInterface(tile));
    return tile;
}

int WorksGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Searches just the tiles made so far; an interface that is not among them gives -1.
    for (auto it = m_tiles.constBegin(); it != m_tiles.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* WorksGridAccessible::childAt(int x, int y) const
{
    const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = grid()->rowAt(at);
    return row >= 0 ? child(row) : nullptr;
}

QAccessibleInterface* WorksGridAccessible::focusChild() const
{
    // Follows the same rule as TileAccessible::state: a selected tile has the focus only while the
    // grid has it.
    const int row = grid()->works().selectedRow();
    return grid()->hasFocus() && row >= 0 ? child(row) : nullptr;
}

void WorksGridAccessible::dropTiles()
{
    for (const QAccessible::Id id : std::as_const(m_tiles))
        QAccessible::deleteAccessibleInterface(id);
    m_tiles.clear();
}

} // namespace gallerio
