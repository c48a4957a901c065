// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>

class QToolButton;

namespace platform
{

// The keyboard of a bar of buttons, as desktop tool bars have it: Tab enters the bar at the
// button last used and leaves it; Left and Right (Up and Down too) move along it, Home and End
// to its ends; Enter or Space presses the button. A place of the bar may hold buttons of which
// one at a time is shown (a pair that swaps); the keys treat the place as one.
class ToolBarKeys : public QObject
{
    Q_OBJECT
public:
    using Place = QList<QToolButton*>;
    ToolBarKeys(const QList<Place>& places, QObject* parent);

    // The shown, enabled button of a place, or nullptr.
    static QToolButton* shownButton(const Place& place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int placeOf(const QObject* button) const;
    // Makes place the one Tab enters; focuses its button when focus.
    void enter(int place, bool focus);
    void press(QToolButton* button, int place);

    QList<Place> m_places;
    int m_current = 0;
};

} // namespace platform
