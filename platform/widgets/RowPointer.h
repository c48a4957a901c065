// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace platform
{

// The mouse over a view of rows, as a list box reports it: a press with the row under the
// pointer (-1 where there is none) and the buttons held, the release, and a left double-click.
// The view itself does nothing with them (no selection, no drag): whoever owns the selection
// decides. One of these serves every view of the window, so that they all report alike.
class RowPointer : public QObject
{
    Q_OBJECT
public:
    using RowAt = std::function<int(const QPoint&)>;
    // Watches view's viewport; rowAt gives the row at a point of the viewport.
    RowPointer(QAbstractScrollArea* view, RowAt rowAt);

signals:
    void mouseDown(int row, Qt::MouseButton button, Qt::MouseButtons held);
    void mouseUp(Qt::MouseButton button);
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_view;
    // Kept apart: while the view is destroyed its viewport still sends events, and the view can
    // no longer be asked for it.
    QWidget* m_viewport;
    RowAt m_rowAt;
};

} // namespace platform
