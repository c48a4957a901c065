// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace gallerio
{

// The rows the works views show: the works list's items, or the matches of the search. Every
// view of the main window shows this one model through one selection model; a row is always a
// row of rows(), so every view and every command means the same work by it.
class WorksModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The work file's name as listed (the key every command uses).
    static constexpr int ItemRole = Qt::UserRole;
    // The work's name as the pupil sees it, without its extension.
    static constexpr int ShownNameRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    const QStringList& rows() const { return m_rows; }
    // All rows replaced: a reset of the model (the views drop their selection and current row).
    void setRows(const QStringList& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A name as the views show it: bidirectional control characters (U+202E and the like)
    // appear as "<U+202E>" instead of reordering the text, so that no name can pass for another.
    // The rows themselves keep their names.
    static QString shownText(const QString& text);
    // A work's name as the views and the picture pane show it: without its extension, spelt
    // as shownText spells it.
    static QString shownName(const QString& item);

private:
    QStringList m_rows;
};

} // namespace gallerio
