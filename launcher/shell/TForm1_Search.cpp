// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's search line: finding a work by its name or by what was written about it.
#include "launcher/shell/TForm1.h"

#include "launcher/shell/ButtonPictures.h"
#include "launcher/shell/WorksGrid.h"

#include "platform/Services.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/VclListBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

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

// Keys of the search that arrive at the line, the list and the memo before they handle them.
class SearchKeys : public QObject
{
public:
    using Handler = std::function<bool(QObject* watched, int key)>;
    SearchKeys(QObject* parent, Handler handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        return m_handler(watched, key->key());
    }

private:
    Handler m_handler;
};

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
    connect(SearchButton, &QToolButton::clicked, this, &TForm1::toggleSearch);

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
    SearchEdit->setAccessibleName(QStringLiteral("さがす ことば"));
    platform::FocusRing::attach(SearchEdit);
    SearchEdit->setVisible(false);
    static_cast<QVBoxLayout*>(Panel3->layout())->insertWidget(0, SearchEdit);
    connect(SearchEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_works.setFilter(text); });
    connect(SearchEdit, &QLineEdit::returnPressed, this, &TForm1::enterSearchResults);

    // Escape leaves the search from the line, the list, and the memo while it holds no edit
    // (there Escape belongs to the typing); Down leaves the line for the results.
    auto* keys = new SearchKeys(this, [this](QObject* watched, int key) {
        if (key == Qt::Key_Down && watched == SearchEdit) {
            enterSearchResults();
            return true;
        }
        if (key != Qt::Key_Escape || !searchOpen())
            return false;
        if (watched == Memo2 && m_works.pane().edited())
            return false;
        closeSearch();
        return true;
    });
    SearchEdit->installEventFilter(keys);
    ListBox1->installEventFilter(keys);
    Memo2->installEventFilter(keys);
    if (Grid)
        Grid->installEventFilter(keys);
    m_searchKeys = keys;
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
        SearchEdit->setVisible(true);
        // The folder's memos are read now, once, rather than under the first keystroke.
        m_works.prepareSearch();
    }
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
}

void TForm1::closeSearch()
{
    if (!searchOpen())
        return;
    SearchEdit->setVisible(false);
    // An empty line brings the whole list back, and the work the search hid.
    SearchEdit->clear();
    if (m_works.selectedRow() >= 0)
        ListBox1->scrollTo(m_works.selection().currentIndex(), QAbstractItemView::PositionAtCenter);
    worksView()->setFocus();
}

void TForm1::toggleSearch()
{
    if (searchOpen())
        closeSearch();
    else
        openSearch();
}

void TForm1::enterSearchResults()
{
    if (m_works.selectedRow() < 0 && !m_works.selectFirstRow())
        return;
    worksView()->setFocus(Qt::OtherFocusReason);
    ListBox1->scrollTo(m_works.selection().currentIndex());
}

void TForm1::showNotFound()
{
    const bool none = m_works.filtering() && m_works.rows().isEmpty();
    if (!none && !NotFoundLabel)
        return;
    // One word for both views, in whichever shows.
    QWidget* surface = picturesShown() ? Grid->viewport() : ListBox1->viewport();
    if (!NotFoundLabel) {
        NotFoundLabel = new QLabel(QStringLiteral("みつかりません"));
        NotFoundLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        NotFoundLabel->setFont(ListBox1->font());
        NotFoundLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(96, 96, 96); }"));
        NotFoundLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (NotFoundLabel->parentWidget() != surface) {
        NotFoundLabel->setParent(surface);
        surface->installEventFilter(this);
    }
    NotFoundLabel->setGeometry(surface->rect().adjusted(8, 24, -8, -8));
    NotFoundLabel->setVisible(none);
    NotFoundLabel->raise();
}

} // namespace gallerio
