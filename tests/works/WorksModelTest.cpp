// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksModel.h"
#include "platform/widgets/VclListBox.h"

#include <gtest/gtest.h>

using gallerio::WorksModel;

namespace
{

// A name with a right-to-left override reads backwards where the control is applied: "かめ
// <U+202E>xcod.mwx" would show as "かめ" + "xwm.docx". The views show the controls instead.
TEST(WorksModel, BidirectionalControlsOfANameAreShownNotApplied)
{
    struct Case {
        QString name;
        QString shown;
        QString shownName;
    };
    const Case cases[] = {
        {QStringLiteral("かめ.mwx"), QStringLiteral("かめ.mwx"), QStringLiteral("かめ")},
        {QStringLiteral("かめ\u202Excod.mwx"), QStringLiteral("かめ<U+202E>xcod.mwx"),
         QStringLiteral("かめ<U+202E>xcod")},
        {QStringLiteral("\u2067a\u2069\u200F\u061C.mwx"),
         QStringLiteral("<U+2067>a<U+2069><U+200F><U+061C>.mwx"),
         QStringLiteral("<U+2067>a<U+2069><U+200F><U+061C>")},
        {QStringLiteral("עברית.mwx"), QStringLiteral("עברית.mwx"), QStringLiteral("עברית")},
    };
    QStringList names;
    for (const Case& c : cases)
        names << c.name;
    WorksModel model;
    model.setRows(names);
    platform::VclListBox list;
    list.setModel(&model);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        // The row keeps the real name, which the commands act on; only the showing differs.
        EXPECT_EQ(list.itemText(row, WorksModel::ItemRole), c.name) << row;
        EXPECT_EQ(list.itemText(row), c.shown) << row;
        EXPECT_EQ(list.itemText(row, WorksModel::ShownNameRole), c.shownName) << row;
        EXPECT_EQ(WorksModel::shownName(c.name), c.shownName) << row;
    }
}

} // namespace
