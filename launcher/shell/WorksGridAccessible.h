// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace gallerio
{

class WorksGrid;

// What assistive technology reads of the works as pictures: a list whose items are the tiles,
// named as the tiles name their works, the selected one selected and, while the grid has the
// keyboard, focused.
class WorksGridAccessible : public QAccessibleWidget
{
public:
    explicit WorksGridAccessible(WorksGrid* grid);
    ~WorksGridAccessible() override;

    // The factory Qt asks for the interface of a widget.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    WorksGrid* grid() const;
    // The tiles' interfaces stand for rows that changed: they are made again when asked for.
    void dropTiles();

private:
    mutable QHash<int, QAccessible::Id> m_tiles;
};

} // namespace gallerio
