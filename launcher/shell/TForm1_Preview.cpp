// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's picture pane: a work without a picture says how to make one.
#include "launcher/shell/TForm1.h"

#include "launcher/works/WorksModel.h"
#include "platform/widgets/StretchImage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace gallerio
{

void TForm1::buildNoPictureHint()
{
    NoPictureHint = new QLabel(Image4);
    NoPictureHint->setAlignment(Qt::AlignCenter);
    NoPictureHint->setWordWrap(true);
    NoPictureHint->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(19);
    NoPictureHint->setFont(font);
    NoPictureHint->setStyleSheet(QStringLiteral("QLabel { color: rgb(64, 64, 64); }"));
    auto* layout = new QVBoxLayout(Image4);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(NoPictureHint);
    NoPictureHint->setVisible(false);
}

void TForm1::showNoPictureHint(bool noPicture)
{
    const bool work = m_works.memo().tag == WorkMemo && m_works.selectedRow() >= 0;
    if (!noPicture || !work) {
        NoPictureHint->setVisible(false);
        return;
    }
    // Shown as the views show it: a right-to-left override would reverse the text below too.
    const QString name = WorksModel::shownName(m_works.selectedItem());
    NoPictureHint->setText(name + QStringLiteral("\n\nまだ え が ありません。\n"
                                                 "「画面保存」で つくれます。"));
    NoPictureHint->setVisible(true);
}

} // namespace gallerio
