// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListView>

namespace platform
{

// A list box that shows a model of names through a selection model it is given, and reports the
// pupil's keys by row without selecting anything itself: whoever owns the selection decides what
// a key (or, through a RowPointer, a press) does. Keys report keyDown first; a key that moves the
// list's current row (an arrow, Home, a typed name) reports the row it moves to with keyChose.
class VclListBox : public QListView
{
    Q_OBJECT
public:
    explicit VclListBox(QWidget* parent = nullptr);

    // ItemIndex: the selected row of the selection model, -1 when nothing is selected.
    int itemIndex() const;
    int count() const;
    // The role whose text names a row for its owner (the display text unless told).
    void setKeyRole(int role) { m_keyRole = role; }
    // The selected row's text of the key role; empty when nothing is selected.
    QString selectedText() const;
    // The text a row holds for role (the display text unless told).
    QString itemText(int row, int role = Qt::DisplayRole) const;
    // The row at point of the viewport, -1 where there is none.
    int rowAt(const QPoint& point) const;
    QRect rowRect(int row) const;

signals:
    void keyDown(int key);
    void keyChose(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_keyRole = Qt::DisplayRole;
};

} // namespace platform
