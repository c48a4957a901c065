// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/VclListBox.h"

#include <QAbstractItemDelegate>
#include <QStyledItemDelegate>
#include <gtest/gtest.h>

using platform::VclListBox;

namespace
{

// A name with a right-to-left override reads backwards where the control is applied: "かめ
// <U+202E>xcod.mwx" would show as "かめ" + "xwm.docx". The list shows the controls instead.
TEST(VclListBox, BidirectionalControlsOfANameAreShownNotApplied)
{
    struct Case {
        QString name;
        QString shown;
    };
    for (const Case& c : {
             Case{QStringLiteral("かめ.mwx"), QStringLiteral("かめ.mwx")},
             Case{QStringLiteral("かめ\u202Excod.mwx"), QStringLiteral("かめ<U+202E>xcod.mwx")},
             Case{QStringLiteral("\u2067a\u2069\u200F\u061C.mwx"),
                  QStringLiteral("<U+2067>a<U+2069><U+200F><U+061C>.mwx")},
             Case{QStringLiteral("עברית.mwx"), QStringLiteral("עברית.mwx")}, // letters stay
         }) {
        EXPECT_EQ(VclListBox::shownText(c.name), c.shown) << c.name.toStdString();
    }
    VclListBox list;
    list.addItem(QStringLiteral("かめ\u202Excod.mwx"));
    // The item keeps the real name, which the commands act on; only the drawing differs.
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("かめ\u202Excod.mwx"));
    const auto* delegate = dynamic_cast<QStyledItemDelegate*>(list.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(list.item(0)->text(), QLocale()),
              QStringLiteral("かめ<U+202E>xcod.mwx"));
}

} // namespace
