// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace platform
{
class Clock;
}

namespace gallerio
{

struct MemoState;

// The one place that names a works folder's memos and pictures: a work's file, its memo and its
// capture picture, a day's memo (whose picture has the memo's base name), and the file TSAVE
// writes. Names are "/" + file name, as MNOW and DNOW keep them.
class MemoPaths
{
public:
    // The date text of a day: its short date, cut at the first blank, with "/" made "_".
    using DateText = std::function<QString(const QDate&)>;

    explicit MemoPaths(DateText dateText) : m_dateText(std::move(dateText)) {}
    // Date texts from the clock's short date format.
    explicit MemoPaths(const platform::Clock& clock);

    // The date text of a day under the clock's short date format.
    static QString dateTextOf(const platform::Clock& clock, const QDate& date);

    QString dateText(const QDate& date) const { return m_dateText(date); }
    // DNOW of a day: "/" + date text + ".txt".
    QString dateMemoName(const QDate& date) const;

    // MNOW of a works list item: "/" + the item with its extension made ".txt".
    static QString workMemoName(const QString& item);
    // The work file of an item: folder + "/" + item.
    static QString workPath(const QString& folder, const QString& item);
    // The work memo as the selection change names it: the work file's path, extension ".txt".
    static QString workMemo(const QString& folder, const QString& item);
    // The capture name proposed for a work: the work file's path, extension ".jpeg".
    static QString capturePicture(const QString& folder, const QString& item);
    // The file TSAVE writes: folder + DNOW (date memo) or + MNOW (work memo), extension ".txt";
    // empty when that path is empty.
    static QString saveTarget(const MemoState& state, const QString& folder);

private:
    DateText m_dateText;
};

} // namespace gallerio
