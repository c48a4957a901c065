// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/TForm1.h"

#include "platform/Services.h"

#include <QFrame>
#include <QLabel>

namespace gallerio
{

// A first start under wine makes the pupil's prefix before the program shows anything: the
// pupil is told that it is coming, over the picture, until its window is seen.
void TForm1::buildStartingNotice()
{
    StartingNotice = new QLabel(QStringLiteral("マイクロワールドEX を ひらいて います。\n"
                                               "すこし まってね。"),
                                this);
    StartingNotice->setAlignment(Qt::AlignCenter);
    StartingNotice->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(19);
    StartingNotice->setFont(font);
    StartingNotice->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(0, 0, 128); background: rgb(255, 255, 204);"
                       " border: 2px solid rgb(0, 0, 128); padding: 10px; }"));
    StartingNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    StartingNotice->setVisible(false);
    connect(&m_starts, &StartGate::busyChanged, this, &TForm1::showStarting);
}

void TForm1::showStarting(bool busy)
{
    m_services.cursor.setBusy(busy);
    if (busy) {
        StartingNotice->adjustSize();
        const QRect picture(Panel7->mapTo(this, QPoint(0, 0)), Panel7->size());
        QRect place(QPoint(0, 0), StartingNotice->sizeHint().boundedTo(size()));
        place.moveCenter(picture.isEmpty() ? rect().center() : picture.center());
        StartingNotice->setGeometry(place);
        StartingNotice->raise();
    }
    StartingNotice->setVisible(busy);
}

} // namespace gallerio
