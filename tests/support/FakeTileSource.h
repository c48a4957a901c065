// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/TileSource.h"
#include "platform/PathNames.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTimer>

namespace testing_support
{

// Tiles as a test hands them over: it records every wish and every forget, and a tile is ready
// only once the test delivers it. With readsPictures, each wished work's ".jpeg" picture (else
// none) is read on a later turn of the event loop, as a loader's thread would deliver it.
class FakeTileSource : public gallerio::TileSource
{
public:
    QHash<QString, QImage> ready;
    QList<QStringList> wishes;
    QStringList forgotten;
    bool readsPictures = false;

    QImage tile(const QString& ownerPath) const override { return ready.value(ownerPath); }
    void want(const QStringList& ownerPaths) override
    {
        wishes << ownerPaths;
        if (!readsPictures)
            return;
        for (const QString& owner : ownerPaths) {
            if (ready.contains(owner))
                continue;
            QTimer::singleShot(0, this, [this, owner] {
                const QString picture = platform::replaceExtension(owner, ".jpeg");
                QImage image;
                if (QFileInfo::exists(picture))
                    image = QImage(picture).scaled(edge(), edge(), Qt::KeepAspectRatio);
                deliver(owner, image);
            });
        }
    }
    void forget(const QString& ownerPath) override
    {
        forgotten << ownerPath;
        ready.remove(ownerPath);
    }
    void clear() override { ready.clear(); }
    int edge() const override { return 128; }

    void deliver(const QString& ownerPath, const QImage& image)
    {
        ready.insert(ownerPath, image);
        emit tileChanged(ownerPath);
    }
    QStringList lastWish() const { return wishes.isEmpty() ? QStringList() : wishes.last(); }
};

} // namespace testing_support
