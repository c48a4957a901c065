// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksModel.h"

#include "platform/PathNames.h"

#include <algorithm>

namespace gallerio
{

namespace
{

// Directional marks (U+061C, U+200E, U+200F), embeddings and overrides (U+202A to U+202E) and
// isolates (U+2066 to U+2069): they draw nothing but steer the order of the text around them.
bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString WorksModel::shownText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return isBidiControl(c.unicode()); }))
        return text;
    QString out;
    for (const QChar c : text) {
        // The code is padded to four digits, and toUpper raises the hex letters: U+061C comes out
        // as "<U+061C>", not "<U+61c>".
        if (isBidiControl(c.unicode()))
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString WorksModel::shownName(const QString& item)
{
    return shownText(platform::replaceExtension(item, QString()));
}

void WorksModel::setRows(const QStringList& rows)
{
    // The rows may change only between these two calls; otherwise attached views would keep
    // indexes into the old list.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int WorksModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant WorksModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QString& item = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // This text keeps the extension and may differ from the file's real name, so a command
        // must take ItemRole instead.
        return shownText(item);
    case ItemRole:
        return item;
    case ShownNameRole:
        return shownName(item);
    default:
        return {};
    }
}

} // namespace gallerio
