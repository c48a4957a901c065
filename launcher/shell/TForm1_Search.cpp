// The main window's search line: finding a work by its name or by what was written about it.
#include "launcher/shell/TForm1.h"

#include "launcher/shell/ButtonPictures.h"

#include "platform/Services.h"
#include "platform/widgets/VclListBox.h"

#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace gallerio
{

namespace
{

QPixmap magnifierPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.setPen(QPen(QColor(120, 70, 20), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
    return pixmap;
}

} // namespace

void TForm1::buildSearch()
{
    // In the free space of the bar, so that none of the bar's buttons moves.
    SearchButton = new QToolButton(Panel1);
    SearchButton->setAutoRaise(true);
    SearchButton->setIcon(drawnIcon(magnifierPicture));
    SearchButton->setIconSize(QSize(32, 32));
    SearchButton->setToolTip(QStringLiteral("さくひんを さがす (Ctrl+F)"));
    SearchButton->setGeometry(678, 17, 38, 38);
    SearchButton->setFocusPolicy(Qt::NoFocus);
    SearchButton->setCursor(Qt::PointingHandCursor);
    connect(SearchButton, &QToolButton::clicked, this, &TForm1::openSearch);

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &TForm1::openSearch);
}

// The line is built when it is first opened: most runs never open it, and its clear button's
// picture comes from the icon theme, a look through the theme's folders.
void TForm1::buildSearchLine()
{
    SearchEdit = new QLineEdit(Panel3);
    SearchEdit->setFont(ListBox1->font());
    SearchEdit->setPlaceholderText(QStringLiteral("なまえ や メモ で さがす"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setToolTip(QStringLiteral("Esc で もとに もどる"));
    SearchEdit->setVisible(false);
    static_cast<QVBoxLayout*>(Panel3->layout())->insertWidget(0, SearchEdit);
    connect(SearchEdit, &QLineEdit::textChanged, this, &TForm1::applySearch);
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { ListBox1->setFocus(); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), SearchEdit);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &TForm1::closeSearch);
}

bool TForm1::searchOpen() const
{
    return SearchEdit && !SearchEdit->isHidden();
}

void TForm1::openSearch()
{
    if (!SearchEdit)
        buildSearchLine();
    if (!searchOpen()) {
        m_keptSelection = ListBox1->selectedText();
        SearchEdit->setVisible(true);
        // The folder's memos are read now, once, rather than under the first keystroke.
        m_search.load(m_services.files, m_works.KIJUNDIRNOW(), m_allItems);
    }
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
}

void TForm1::closeSearch()
{
    if (!searchOpen())
        return;
    SearchEdit->setVisible(false);
    // An empty line brings the whole list and the selection back.
    SearchEdit->clear();
    if (ListBox1->itemIndex() >= 0)
        ListBox1->scrollToItem(ListBox1->item(ListBox1->itemIndex()),
                               QAbstractItemView::PositionAtCenter);
    ListBox1->setFocus();
}

QStringList TForm1::shownItems(const QStringList& all)
{
    if (!searchOpen() || SearchEdit->text().isEmpty())
        return all;
    // Works that came since the line was opened are read as they come.
    m_search.load(m_services.files, m_works.KIJUNDIRNOW(), all);
    return m_search.filter(all, SearchEdit->text());
}

int TForm1::workIndex() const
{
    if (!searchOpen())
        return ListBox1->itemIndex();
    const QString item = ListBox1->selectedText();
    return item.isEmpty() ? -1 : static_cast<int>(m_works.items().indexOf(item));
}

void TForm1::showSelection(int index)
{
    if (!searchOpen() || index < 0) {
        ListBox1->setItemIndex(index);
        return;
    }
    ListBox1->setItemIndex(static_cast<int>(m_shownItems.indexOf(m_works.items().value(index))));
}

void TForm1::applySearch()
{
    // The selection is the pupil's: kept while the filter hides it, dropped when the pupil
    // took it away (a right press, the calendar) while it was on show.
    const QString selected = ListBox1->selectedText();
    if (!selected.isEmpty())
        m_keptSelection = selected;
    else if (!m_keptSelection.isEmpty() && m_shownItems.contains(m_keptSelection))
        m_keptSelection.clear();

    const QStringList items = shownItems(m_allItems);
    // Most keystrokes of a long word change no match: the list stays as it is.
    if (items == m_shownItems)
        return;
    m_shownItems = items;
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    ListBox1->addItems(items);
    if (!m_keptSelection.isEmpty()) {
        const qsizetype row = items.indexOf(m_keptSelection);
        if (row >= 0)
            ListBox1->setItemIndex(static_cast<int>(row));
    }
    ListBox1->setUpdatesEnabled(true);
}

} // namespace gallerio
