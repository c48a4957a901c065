// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace gallerio
{

// Small pictures of works for the picture view. The view asks for what it shows and paints what
// is ready; it never waits. A tile that is not ready yet, or whose picture cannot be read, is
// painted as a placeholder by the view.
class TileSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TileSource() override = default;

    // The tile of a work (its .mwx path) if it is ready now, at most edge pixels on its longer
    // side; a null image otherwise. Never decodes on the calling thread.
    virtual QImage tile(const QString& ownerPath) const = 0;

    // The works the view shows or will show next, most wanted first. Replaces the previous wish:
    // works no longer wanted are not decoded unless already under way.
    virtual void want(const QStringList& ownerPaths) = 0;

    // Waits at most msecs until each of ownerPaths (works of the last wish) has its tile or is
    // being decoded from its picture, and takes in the tiles that are ready; a decode is never
    // waited for. Lets a window's first paint show the tiles a cache holds, instead of painting
    // placeholders and then painting again. A source that reads nothing ahead does not wait.
    virtual void settle(const QStringList& ownerPaths, int msecs)
    {
        Q_UNUSED(ownerPaths);
        Q_UNUSED(msecs);
    }

    // A work's picture changed (a new capture): its tile is read again when next wanted.
    virtual void forget(const QString& ownerPath) = 0;

    // Drops every tile, e.g. when the works folder changes.
    virtual void clear() = 0;

    virtual int edge() const = 0;

signals:
    // A tile became ready, or the work turned out to have no readable picture.
    void tileChanged(const QString& ownerPath);
};

} // namespace gallerio
