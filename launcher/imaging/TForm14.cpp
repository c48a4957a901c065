#include "launcher/imaging/TForm14.h"

#include "launcher/imaging/RegionSaver.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace gallerio
{

namespace
{

// The band's outline with a margin, for repainting only what the band touches.
QRegion bandArea(const BandRect& band)
{
    const QRect outer = band.toQRect().adjusted(-1, -1, 1, 1);
    return QRegion(outer).subtracted(QRegion(outer.adjusted(3, 3, -3, -3)));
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
    FormShow();
    show();
    raise();
    activateWindow();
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
    const BandRect& r = m_context.R;
    if (r.isEmpty() || !event->region().intersects(bandArea(r)))
        return;
    // Painted over the picture, never into it, like a focus rectangle: dotted and inverting.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 0, Qt::DotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(r.Left, r.Top, r.width() - 1, r.height() - 1));
}

void TForm14::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    Image1MouseDown(event->button(), pt);
    // The right press closes the window once it has been handled like any other press.
    if (event->button() == Qt::RightButton)
        close();
}

void TForm14::mouseMoveEvent(QMouseEvent* event)
{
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
