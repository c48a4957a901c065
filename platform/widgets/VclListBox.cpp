// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/VclListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform
{

namespace
{

class ShownTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return VclListBox::shownText(QStyledItemDelegate::displayText(value, locale));
    }
};

bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString VclListBox::shownText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return isBidiControl(c.unicode()); }))
        return text;
    QString out;
    for (const QChar c : text) {
        if (isBidiControl(c.unicode()))
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

VclListBox::VclListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new ShownTextDelegate(this));
}

int VclListBox::itemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void VclListBox::setItemIndex(int newRow)
{
    if (newRow < 0 || newRow >= count()) {
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    setCurrentRow(newRow, QItemSelectionModel::ClearAndSelect);
}

QString VclListBox::selectedText() const
{
    const int r = itemIndex();
    return r >= 0 ? item(r)->text() : QString();
}

void VclListBox::mousePressEvent(QMouseEvent* event)
{
    m_pressChangedSelection = false;
    if (event->button() == Qt::LeftButton) {
        if (QListWidgetItem* hit = itemAt(event->position().toPoint())) {
            const int r = row(hit);
            if (r != itemIndex()) {
                setItemIndex(r);
                m_pressChangedSelection = true;
            }
        }
    }
    setFocus(Qt::MouseFocusReason);
    emit mouseDown(event->button(), event->buttons());
    event->accept();
}

void VclListBox::mouseMoveEvent(QMouseEvent* event)
{
    // No drag selection: only a press selects.
    event->accept();
}

void VclListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressChangedSelection) {
        m_pressChangedSelection = false;
        emit clicked();
    }
    emit mouseUp(event->button());
    event->accept();
}

void VclListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    event->accept();
}

void VclListBox::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key());
    const int before = itemIndex();
    const int currentBefore = currentRow();
    QListWidget::keyPressEvent(event);
    // The list's own navigation moves the current row; make it the selection as a list box does.
    // A key that moves nothing (Enter) selects nothing: the focus alone makes a row current.
    if (currentRow() >= 0 && currentRow() != currentBefore && itemIndex() != currentRow())
        setItemIndex(currentRow());
    if (itemIndex() != before && itemIndex() >= 0)
        emit clicked();
}

} // namespace platform
