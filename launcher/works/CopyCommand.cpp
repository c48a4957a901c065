// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/CopyCommand.h"

#include <QDir>
#include <algorithm>

namespace gallerio
{

// Plans a copy of works between the shared and the personal folder and words the messages around
// it. planCopy fixes direction, base name and question without touching a file; copyRequests then
// turns the plan into wildcard copies, and copyDoneLine reads the same plan for the notice.
QString removeExtension(const QString& item)
{
    // Just the last dot counts: "a.b.mwx" gives "a.b", and ".mwx" gives an empty text.
    const qsizetype dot = item.lastIndexOf(u'.');
    return dot < 0 ? item : item.left(dot);
}

CopyPlan planCopy(ShownFolder tag, int K, const QString& selectedItem, const QString& KIJUNDIR2,
                  const QString& KIJUNDIR3)
{
    CopyPlan plan;
    // F stays empty here, which makes the patterns in copyRequests "*.mwx" and so on, matching all
    // works.
    if (K < 0) {
        plan.INM2 = QStringLiteral("ぜんぶ");
    } else {
        plan.F = removeExtension(selectedItem);
        plan.INM2 = plan.F;
    }
    if (tag == SharedFolder) {
        plan.FD1 = KIJUNDIR2;
        plan.FD2 = KIJUNDIR3;
        plan.INM1 = QStringLiteral("【みんなLOGO】の ") + plan.INM2 + QStringLiteral(" を") +
                    QChar(u'\r') + QStringLiteral("【わたしのLOGO】へコピーしていいですか？");
    } else {
        plan.FD1 = KIJUNDIR3;
        plan.FD2 = KIJUNDIR2;
        plan.INM1 = QStringLiteral("【 わたしのLOGO】の ") + plan.INM2 + QStringLiteral(" を") +
                    QChar(u'\r') + QStringLiteral("【みんなのLOGO】へコピーしていいですか？");
    }
    return plan;
}

std::vector<platform::CopyRequest> copyRequests(QWidget* owner, const CopyPlan& plan)
{
    const QString& FromPath = plan.FD1;
    const QString& ToPath = plan.FD2;
    const QString base = FromPath + u'/';
    std::vector<platform::CopyRequest> requests;
    // A filtered plan with nothing shown skips this loop entirely, so the sound copies alone
    // remain.
    for (const QString& F : plan.filtered ? plan.shown : QStringList{plan.F}) {
        // abc* takes abcd's files too: abcd is not copied (and asked about) twice.
        const auto coveredBy = [&F](const QString& G) {
            // The strict size test keeps a name from covering itself, and "ABC" and "abc" from
            // dropping each other.
            return G.size() < F.size() && F.startsWith(G, Qt::CaseInsensitive);
        };
        if (plan.filtered && std::any_of(plan.shown.begin(), plan.shown.end(), coveredBy))
            continue;
        requests.push_back({owner, base + F + QStringLiteral("*.mwx"), ToPath, 0});
        requests.push_back({owner, base + F + QStringLiteral("*.mwa"), ToPath, 0});
        requests.push_back({owner, base + F + QStringLiteral("*.jpeg"), ToPath, 0});
    }
    requests.push_back(
        {owner, base + QStringLiteral("*.wav"), ToPath, platform::kFofNoConfirmation});
    requests.push_back(
        {owner, base + QStringLiteral("*.mid"), ToPath, platform::kFofNoConfirmation});
    return requests;
}

QString copyDoneLine(const CopyPlan& plan)
{
    // Names the destination by its last folder: "D:/works/mine" gives "mine".
    const QString to = QDir(QDir::fromNativeSeparators(plan.FD2)).dirName();
    return QStringLiteral("%1 を %2 へ").arg(plan.INM2, to);
}

QString noProgramMessage(const QString& path)
{
    const QString name = QDir::toNativeSeparators(path).section(QDir::separator(), -1);
    return QStringLiteral("「%1」を ひらく ソフトが この パソコンに ありません。\n"
                          "なにも ひらきませんでした。")
        .arg(name);
}

} // namespace gallerio
