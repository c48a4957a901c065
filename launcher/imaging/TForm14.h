// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/CaptureBand.h"
#include "launcher/imaging/SavePictureDialog.h"
#include "platform/Services.h"

#include <QImage>
#include <QWidget>

class QEventLoop;

namespace gallerio
{

// The region capture window: the primary screen frozen full-screen; the pupil drags a band and
// the region inside it goes to the clipboard and, through the save dialog, to a picture file.
class TForm14 : public QWidget
{
    Q_OBJECT
public:
    enum ModalResult { mrNone = 0, mrOk = 1 };

    TForm14(platform::Services& services, QWidget* mainWindow);
    ~TForm14() override;

    SavePictureDialog SavePictureDialog1;

    // The captured screen shown by the window (its devicePixelRatio is kept: the band is in the
    // window's coordinates, the region is cut in the picture's device pixels).
    void setCapturedScreen(const QImage& screen);
    const QImage& capturedScreen() const { return m_picture; }

    // Shows the window full-screen over the primary screen, modal, and returns when it closes.
    int ShowModal();
    // The picture file the last ShowModal saved; empty when it saved none.
    const QString& savedPath() const { return m_savedPath; }

    // The band state (drag flag, press point, band rectangle).
    const CaptureContext& context() const { return m_context; }

    // The hint over the frozen screen; shown only on screen, never in the picture, and not
    // while a band is dragged.
    static QString hintText()
    {
        return QStringLiteral("マウスで かこんでね　Enter で ぜんぶ　Esc で やめる");
    }
    // Where the hint shows now; empty while hidden.
    QRect hintRect() const;
    // How far the band lies outside the region it selects, so that every pixel of the region
    // stays in sight.
    static constexpr int kBandWidth = 3;

    // Handlers.
    void FormShow();
    void FormClose();
    void Image1MouseDown(Qt::MouseButton button, QPoint pt);
    void Image1MouseMove(QPoint pt);
    void Image1MouseUp();
    // Cuts the band's region, puts it on the clipboard, minimises the window and offers the save.
    void HCOPY();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void repaintBand(const BandRect& before);
    void paintBand(QPainter& painter) const;
    void paintHint(QPainter& painter) const;
    // Leaves the window without saving, as a right press does.
    void leave();

    platform::Services& m_services;
    QWidget* m_mainWindow;
    QImage m_picture;
    CaptureContext m_context;
    int m_modalResult = mrNone;
    QString m_savedPath;
    QEventLoop* m_loop = nullptr;
    bool m_hintAtBottom = false;
};

} // namespace gallerio
