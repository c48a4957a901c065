// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace platform
{
struct Services;
}

namespace gallerio
{

// The notice window: two lines on a borderless, always-on-top window for 2.5 seconds, with the
// mouse cursor hidden meanwhile.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    TForm2(platform::Services& services, QWidget* mainWindow);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Image1 = nullptr;
    QTimer Timer1;

    void Timer1Timer();

    // Shows the window without waiting for it and paints it before returning, so that it is seen
    // even when the program goes on closing at once. A window manager maps the window some
    // messages later; for that the wait is bounded by mapLimitMs.
    void showPainted(int mapLimitMs = 250);

    // The two lines, the window as wide as the first line in its font plus 200 pixels.
    void setLines(const QString& L1, const QString& L2);
    // A notice that passes by itself while the pupil goes on: the same window and look, with
    // the information sound; the cursor and the keyboard focus stay where they are.
    void showPassing(const QString& L1, const QString& L2);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void placeFirstTime();

    platform::Services& m_services;
    QWidget* m_mainWindow;
    bool m_placed = false;
    bool m_passing = false;
    bool m_cursorHidden = false;
};

} // namespace gallerio
