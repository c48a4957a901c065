// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>

namespace platform
{

// A list box with the VCL order of events: a left press moves the selection at once (a right or
// middle press does not) and reports mouseDown; the release reports the selection change
// (clicked) when the press changed it, then mouseUp. Keys report keyDown first; when the list's
// own key handling moves the selection, clicked follows.
class VclListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit VclListBox(QWidget* parent = nullptr);

    // ItemIndex: the selected row, -1 when nothing is selected.
    int itemIndex() const;
    void setItemIndex(int row);
    QString selectedText() const;

    // An item's text as the list shows it: bidirectional control characters (U+202E and the
    // like) appear as "<U+202E>" instead of reordering the text, so that no name can pass for
    // another. The items themselves keep their text.
    static QString shownText(const QString& text);

signals:
    void mouseDown(Qt::MouseButton button, Qt::MouseButtons held);
    void mouseUp(Qt::MouseButton button);
    void clicked();
    void doubleClicked();
    void keyDown(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_pressChangedSelection = false;
};

} // namespace platform
