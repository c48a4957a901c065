// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <functional>

class QWidget;

namespace platform
{

// Stands in for the WH_CALLWNDPROC hook on "#32770" windows: calls onShow for every QDialog
// window of the GUI thread at the moment it is shown, before it is mapped, so that it first
// appears where onShow moves it.
class DialogHook : public QObject
{
    Q_OBJECT
public:
    explicit DialogHook(std::function<void(QWidget*)> onShow, QObject* parent = nullptr);
    ~DialogHook() override;

    void install();
    void remove();
    bool installed() const { return m_installed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QWidget*)> m_onShow;
    bool m_installed = false;
    QSet<QObject*> m_showing; // dialogs between their Show event and the end of their show
};

} // namespace platform
