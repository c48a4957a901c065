// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/FormTags.h"
#include "platform/CopyEngine.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace gallerio
{

// What the copy command decides before it asks: direction, the work's base name, the question.
struct CopyPlan {
    QString F;    // the selected work's base name; empty for all works
    QString INM2; // the work's name in the question ("ぜんぶ" for all)
    QString FD1;  // source folder
    QString FD2;  // destination folder
    QString INM1; // the whole question (CR U+000D between its two lines)
    // "ぜんぶ" while a search filters the list: the works it shows (base names), each copied as
    // one selected work is; empty with filtered means none is shown.
    bool filtered = false;
    QStringList shown;
};

// selectedItem is the selected line of the works list, or an empty text with K < 0. Works are
// copied from the shared works folder when it is the one shown, from the personal one otherwise.
CopyPlan planCopy(ShownFolder tag, int K, const QString& selectedItem, const QString& KIJUNDIR2,
                  const QString& KIJUNDIR3);

// The item with everything from its last "." on removed (unchanged without a dot).
QString removeExtension(const QString& item);

// The five copies, in order: F*.mwx, F*.mwa, F*.jpeg (flags 0), *.wav, *.mid (no confirmation).
// A filtered plan has the first three for each work shown, then the two sound copies.
std::vector<platform::CopyRequest> copyRequests(QWidget* owner, const CopyPlan& plan);

// The second line of the notice after a copy: what went where.
QString copyDoneLine(const CopyPlan& plan);

// The folder command's message for a chosen file that no program opens, naming the file.
QString noProgramMessage(const QString& path);

} // namespace gallerio
