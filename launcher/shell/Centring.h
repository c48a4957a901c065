// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace gallerio
{

// Where a window of outer size `size` stands centred over `owner` (outer bounds); integer
// division truncates toward zero, so a difference of -101 gives -50.
inline QPoint centredOver(const QRect& owner, const QSize& size)
{
    return {owner.left() + (owner.width() - size.width()) / 2,
            owner.top() + (owner.height() - size.height()) / 2};
}

// Where a window of outer bounds `frame` stands moved the least to lie wholly inside `area`. One
// larger than the area keeps its left and top edges in it, where its title and side bar are.
inline QPoint keptInside(const QRect& frame, const QRect& area)
{
    return {std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
            std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()))};
}

// The least size of a window inside its frame: its design size, but never more than the
// available area leaves inside the frame.
inline QSize leastSizeOn(const QSize& design, const QRect& available, const QMargins& frame)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    return design.boundedTo(room).expandedTo(QSize(1, 1));
}

} // namespace gallerio
