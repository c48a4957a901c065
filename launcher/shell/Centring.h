#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace gallerio
{

// Where a window of outer size `size` stands centred over `owner` (outer bounds); integer
// division truncates toward zero, so a difference of -101 gives -50.
inline QPoint centredOver(const QRect& owner, const QSize& size)
{
    return {owner.left() + (owner.width() - size.width()) / 2,
            owner.top() + (owner.height() - size.height()) / 2};
}

} // namespace gallerio
