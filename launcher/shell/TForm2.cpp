// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/TForm2.h"

#include "launcher/shell/ButtonPictures.h"
#include "launcher/shell/Centring.h"
#include "platform/Services.h"
#include "portable/VclColors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace gallerio
{

TForm2::TForm2(platform::Services& services, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_services(services), m_mainWindow(mainWindow)
{
    // The exit notice is shown while the program closes; it must not keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, portable::vcl::clActiveCaption);
    setPalette(pal);
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    resize(329, 84);

    Label1 = new QLabel(this);
    Label1->move(80, 24);
    QFont big(QStringLiteral("ＭＳ ゴシック"));
    big.setPixelSize(24);
    Label1->setFont(big);
    QPalette yellow = Label1->palette();
    yellow.setColor(QPalette::WindowText, portable::vcl::clYellow);
    Label1->setPalette(yellow);

    Label2 = new QLabel(this);
    Label2->move(80, 63);

    Image1 = new QLabel(this);
    Image1->setGeometry(32, 24, 32, 32);
    Image1->setPixmap(buttonPicture(ButtonPicture::Notice));

    Timer1.setInterval(2500);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm2::FormShow()
{
    if (!m_placed)
        placeFirstTime();
    if (!m_passing && !m_cursorHidden) {
        m_services.cursor.hide();
        m_cursorHidden = true;
    }
    Timer1.start();
}

void TForm2::setLines(const QString& L1, const QString& L2)
{
    Label1->setText(L1);
    Label2->setText(L2);
    Label1->adjustSize();
    Label2->adjustSize();
    resize(Label1->width() + 200, height());
}

void TForm2::showPassing(const QString& L1, const QString& L2)
{
    m_services.sound.beep(platform::SoundKind::Information);
    setLines(L1, L2);
    // Another notice still showing just takes the new lines and its full time again.
    if (isVisible()) {
        Timer1.start();
        return;
    }
    m_passing = true;
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_passing = false;
}

void TForm2::showPainted(int mapLimitMs)
{
    // Over a passing notice: this one hides the cursor as it always does.
    if (isVisible())
        FormShow();
    show();
    QElapsedTimer waited;
    waited.start();
    // Only the paint and the window system's answers: a click now would run in the middle of
    // whatever shows the notice (the window closing).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Painting before the window is exposed draws into a backing store nobody sees.
    while (!windowHandle()->isExposed() && waited.elapsed() < mapLimitMs) {
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    repaint();
    // Hands the painted pixels to the display before the caller goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::Timer1Timer()
{
    Timer1.stop();
    if (m_cursorHidden) {
        m_services.cursor.show();
        m_cursorHidden = false;
    }
    close();
}

void TForm2::placeFirstTime()
{
    m_placed = true;
    QPoint place = centredOver(m_mainWindow->frameGeometry(), frameGeometry().size());
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    place.setX(std::max(place.x(), desktop.left()));
    place.setY(std::max(place.y(), desktop.top()));
    move(place);
}

} // namespace gallerio
