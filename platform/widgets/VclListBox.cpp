// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/VclListBox.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

namespace platform
{

VclListBox::VclListBox(QWidget* parent) : QListView(parent)
{
    // The list only moves its current row; the selection is its owner's.
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
    // In pixels, as the picture view scrolls, so that a place is kept to the pixel.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int VclListBox::itemIndex() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int VclListBox::count() const
{
    return model() ? model()->rowCount() : 0;
}

QString VclListBox::selectedText() const
{
    const int row = itemIndex();
    return row >= 0 ? itemText(row, m_keyRole) : QString();
}

QString VclListBox::itemText(int row, int role) const
{
    return model() ? model()->index(row, 0).data(role).toString() : QString();
}

int VclListBox::rowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

QRect VclListBox::rowRect(int row) const
{
    return model() ? visualRect(model()->index(row, 0)) : QRect();
}

void VclListBox::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key());
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // A key that moves nothing (Enter) chooses nothing: the focus alone makes a row current.
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before && after.row() != itemIndex())
        emit keyChose(after.row());
}

} // namespace platform
