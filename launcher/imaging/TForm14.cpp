// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TForm14.h"

#include "launcher/imaging/RegionSaver.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>

namespace gallerio
{

namespace
{

// The band's frame around the region, for repainting only what the band touches.
QRegion bandArea(const BandRect& band)
{
    const int t = TForm14::kBandWidth + 1;
    const QRect inner = band.toQRect();
    return QRegion(inner.adjusted(-t, -t, t, t)).subtracted(QRegion(inner.adjusted(1, 1, -1, -1)));
}

QFont hintFont()
{
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    return font;
}

} // namespace

TForm14::TForm14(platform::Services& services, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_services(services), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("名前を付けて保存"));
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0)); // clBtnFace
    setPalette(pal);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The hint moves away from the pointer before the press.
    setMouseTracking(true);
    SavePictureDialog1.Messages = &services.dialogs;
    SavePictureDialog1.Files = &services.files;
}

TForm14::~TForm14()
{
    if (m_loop)
        m_loop->quit();
}

void TForm14::setCapturedScreen(const QImage& screen)
{
    m_picture = screen;
    update();
}

int TForm14::ShowModal()
{
    m_modalResult = mrNone;
    m_savedPath.clear();
    m_hintAtBottom = false;
    FormShow();
    show();
    raise();
    activateWindow();
    // Escape must reach the window from the start, without a click first.
    setFocus(Qt::ActiveWindowFocusReason);
    if (!isVisible())
        return m_modalResult;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return m_modalResult;
}

void TForm14::FormShow()
{
    // The save step minimised the window; "maximised" means nothing without a window manager,
    // so the window takes the primary screen's geometry itself.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
}

void TForm14::FormClose()
{
    m_services.sound.beep(platform::SoundKind::Information);
}

void TForm14::Image1MouseDown(Qt::MouseButton button, QPoint pt)
{
    if (button == Qt::RightButton)
        m_modalResult = mrOk;
    const BandRect before = m_context.R;
    m_context.DownPt = pt;
    m_context.FDrag = true;
    m_context.R = BandRect{pt.x(), pt.y(), pt.x(), pt.y()};
    repaintBand(before);
}

void TForm14::Image1MouseMove(QPoint pt)
{
    if (!m_context.FDrag)
        return;
    const BandRect before = m_context.R;
    m_context.R = bandBetween(m_context.DownPt, pt);
    repaintBand(before);
}

void TForm14::Image1MouseUp()
{
    m_context.FDrag = false;
    repaintBand(m_context.R);
    // A failed save is reported and the window still closes: left open it would stay
    // minimised and modal, with the main window disabled behind it.
    m_services.errors.guard([this] { HCOPY(); }, m_mainWindow);
    const BandRect before = m_context.R;
    m_context.R = BandRect{};
    repaintBand(before);
    m_modalResult = mrOk;
    close();
}

void TForm14::HCOPY()
{
    const QImage NBMP = cutRegion(m_picture, m_context.R);
    if (NBMP.isNull())
        m_services.clipboard.clear();
    else
        m_services.clipboard.setImage(NBMP);
    // So that the dialog is not hidden behind the frozen screen.
    showMinimized();
    if (NBMP.isNull())
        return;
    SavePictureDialog1.Picture = NBMP;
    if (!SavePictureDialog1.Execute(m_mainWindow))
        return;
    const QString F = SavePictureDialog1.FileName;
    SavePictureDialog1.InitialDir = QDir::toNativeSeparators(QFileInfo(F).absolutePath());
    if (saveRegion(m_services.files, F, NBMP))
        m_savedPath = F;
}

void TForm14::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The picture is shown unscaled from the top-left corner, at its device pixel ratio.
    if (!m_picture.isNull())
        painter.drawImage(QPoint(0, 0), m_picture);
    // Both are painted over the picture, never into it: the region is cut from the picture.
    if (!m_context.R.isEmpty() && event->region().intersects(bandArea(m_context.R)))
        paintBand(painter);
    const QRect hint = hintRect();
    if (!hint.isEmpty() && event->region().intersects(hint))
        paintHint(painter);
}

void TForm14::paintBand(QPainter& painter) const
{
    // Black with white dashes, a few pixels wide, just outside the region: seen on any picture,
    // and it hides none of the pixels that will be saved.
    const QRect inner = m_context.R.toQRect();
    const int t = kBandWidth;
    const QRect sides[] = {
        QRect(inner.left() - t, inner.top() - t, inner.width() + 2 * t, t),
        QRect(inner.left() - t, inner.bottom() + 1, inner.width() + 2 * t, t),
        QRect(inner.left() - t, inner.top(), t, inner.height()),
        QRect(inner.right() + 1, inner.top(), t, inner.height()),
    };
    constexpr int kDash = 6;
    for (const QRect& side : sides) {
        painter.fillRect(side, Qt::black);
        const bool across = side.width() >= side.height();
        const int length = across ? side.width() : side.height();
        for (int at = 0; at < length; at += 2 * kDash) {
            const int n = std::min(kDash, length - at);
            painter.fillRect(across ? QRect(side.left() + at, side.top(), n, side.height())
                                    : QRect(side.left(), side.top() + at, side.width(), n),
                             Qt::white);
        }
    }
}

QRect TForm14::hintRect() const
{
    if (m_context.FDrag || !isVisible())
        return {};
    const int h = QFontMetrics(hintFont()).height() + 16;
    return m_hintAtBottom ? QRect(0, height() - h, width(), h) : QRect(0, 0, width(), h);
}

void TForm14::paintHint(QPainter& painter) const
{
    const QRect strip = hintRect();
    painter.fillRect(strip, QColor(0, 0, 0, 170));
    painter.setFont(hintFont());
    painter.setPen(Qt::white);
    painter.drawText(strip, Qt::AlignCenter, hintText());
}

void TForm14::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    const QRect hint = hintRect();
    Image1MouseDown(event->button(), pt);
    update(hint); // hidden while the band is dragged
    // The right press closes the window once it has been handled like any other press.
    if (event->button() == Qt::RightButton)
        close();
}

void TForm14::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer coming near the hint sends it to the other edge, so that it never hides
    // where the pupil is about to press.
    const QRect hint = hintRect();
    if (!hint.isEmpty() &&
        hint.adjusted(0, -hint.height(), 0, hint.height()).contains(event->position().toPoint())) {
        update(hint);
        m_hintAtBottom = !m_hintAtBottom;
        update(hintRect());
    }
    // Clamped to the window, so that the band never leaves the picture it is shown over; the
    // right and bottom edges are reachable as exclusive edges.
    QPoint pt = event->position().toPoint();
    pt.setX(qBound(0, pt.x(), width()));
    pt.setY(qBound(0, pt.y(), height()));
    Image1MouseMove(pt);
}

void TForm14::mouseReleaseEvent(QMouseEvent*)
{
    // The release of a right press arrives after the window has closed.
    if (!isVisible())
        return;
    Image1MouseUp();
}

void TForm14::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        leave();
        return;
    }
    // Without a mouse: the whole screen is the region, saved as a dragged band is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat() && !m_context.FDrag) {
        const BandRect before = m_context.R;
        m_context.R = BandRect{0, 0, width(), height()};
        repaintBand(before);
        Image1MouseUp();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm14::leave()
{
    const BandRect before = m_context.R;
    m_context.FDrag = false;
    m_context.R = BandRect{};
    repaintBand(before);
    m_modalResult = mrOk;
    close();
}

void TForm14::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    if (m_loop)
        m_loop->quit();
}

void TForm14::repaintBand(const BandRect& before)
{
    if (!before.isEmpty())
        update(bandArea(before));
    if (!m_context.R.isEmpty())
        update(bandArea(m_context.R));
}

} // namespace gallerio
