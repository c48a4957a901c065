// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/RegionSaver.h"
#include "launcher/works/MemoFile.h"
#include "tests/support/Fakes.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMap>
#include <QString>

namespace writetrials
{

using testing_support::writeBytes;

// The writes that must never lose a file: each sets up its folder with the old files.
enum class Operation { Memo, Language, Capture, Copy, Library };

inline const char* nameOf(Operation op)
{
    switch (op) {
    case Operation::Memo:
        return "memo";
    case Operation::Language:
        return "language";
    case Operation::Capture:
        return "capture";
    case Operation::Copy:
        return "copy";
    case Operation::Library:
        return "library";
    }
    return "";
}

// A picture of a library, a real BMP.
inline QByteArray libraryPicture(int i)
{
    QImage image(40 + i, 30, QImage::Format_RGB32);
    image.fill(QColor(30 * i, 200 - 20 * i, 90));
    return gallerio::encodeBmp24(image);
}

// A work of some size: several pieces of a copy.
inline QByteArray bigWork(char seed, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + i / 4093);
    return out;
}

inline void setUpOld(Operation op, const QString& folder)
{
    QDir().mkpath(folder);
    switch (op) {
    case Operation::Memo:
        writeBytes(folder + "/abc.txt",
                   gallerio::memoBytes(QStringLiteral("ふるいメモ。きのう かいた")));
        break;
    case Operation::Language:
        writeBytes(folder + "/MWEx.ini", "Kanji");
        break;
    case Operation::Capture:
        writeBytes(folder + "/abc.jpeg", bigWork('j', 5000));
        break;
    case Operation::Copy:
        writeBytes(folder + "/src/a.mwx", bigWork('a', 2500000));
        writeBytes(folder + "/src/b.mwx", "b new");
        writeBytes(folder + "/src/c.mwx", bigWork('c', 70));
        writeBytes(folder + "/src2/a.mwx", bigWork('A', 1500000));
        writeBytes(folder + "/src2/b.mwx", "b newer");
        writeBytes(folder + "/src2/c.mwx", bigWork('C', 90));
        writeBytes(folder + "/dst/a.mwx", bigWork('o', 1200000));
        writeBytes(folder + "/dst/b.mwx", "b old");
        break;
    case Operation::Library:
        for (int i = 0; i < 4; ++i)
            writeBytes(folder + QStringLiteral("/pic%1.bmp").arg(i), libraryPicture(i));
        writeBytes(folder + "/index.txt", "old index");
        writeBytes(folder + "/thumb.bmp", "old thumb");
        break;
    }
}

// Every file under folder (hidden ones included), by path relative to it.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), testing_support::readBytes(path));
    }
    return out;
}

// The folders a write touches (the copy writes into dst).
inline QStringList writtenFolders(Operation op, const QString& folder)
{
    return op == Operation::Copy ? QStringList{folder + "/dst"} : QStringList{folder};
}

} // namespace writetrials
