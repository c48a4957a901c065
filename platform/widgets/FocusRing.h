// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace platform
{

// A plain 2-pixel frame drawn over a control while it, or a widget inside it, has the keyboard
// focus: the styles' own focus marks are too faint for a pupil to find. It takes no input and
// follows the control's size.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    static inline const QColor kColour{255, 128, 0};
    static constexpr int kWidth = 2;

    // The ring of target, made once and owned by it.
    static FocusRing* attach(QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* target);
    void follow(QWidget* now);

    QPointer<QWidget> m_target;
};

} // namespace platform
