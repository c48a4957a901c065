// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wine.h"

#include "portable/LittleEndian.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

namespace platform
{

namespace
{

QByteArray readAt(QFile& file, qint64 offset, qint64 size)
{
    if (!file.seek(offset))
        return {};
    return file.read(size);
}

// ELF e_machine values of the loaders.
constexpr quint16 kElfI386 = 3;
constexpr quint16 kElfAmd64 = 62;

// The e_machine of an ELF file, 0 when it is none.
quint16 elfMachineOf(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f"
                                             "ELF"))
        return 0;
    // Byte 5 gives the byte order; the loaders of the machines here are little-endian.
    if (head[5] != 1)
        return 0;
    return portable::getLe16(head.constData() + 18);
}

std::optional<std::pair<dev_t, ino_t>> identityOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

} // namespace

PeMachine peMachineOf(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return PeMachine::NotPe;
    const QByteArray dos = readAt(file, 0, 64);
    if (dos.size() < 64 || !dos.startsWith("MZ"))
        return PeMachine::NotPe;
    const quint32 peOffset = portable::getLe32(dos.constData() + 0x3c);
    const QByteArray pe = readAt(file, peOffset, 6);
    if (pe.size() < 6 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return PeMachine::NotPe;
    switch (portable::getLe16(pe.constData() + 4)) {
    case 0x014c:
        return PeMachine::I386;
    case 0x8664:
        return PeMachine::Amd64;
    default:
        return PeMachine::Other;
    }
}

bool WineArchitectures::runs(PeMachine machine) const
{
    if (!known)
        return true;
    switch (machine) {
    case PeMachine::I386:
        return i386;
    case PeMachine::Amd64:
        return amd64;
    default:
        return true; // not told here: wine is left to say
    }
}

WineArchitectures wineArchitecturesOf(const QString& wine)
{
    WineArchitectures out;
    const QString real = QFileInfo(wine).canonicalFilePath();
    if (real.isEmpty())
        return out;
    // The command is the loader itself (upstream builds), or a launcher script beside it that
    // picks /usr/lib/wine/wine or wine64 (Debian).
    const QString bin = QFileInfo(real).absolutePath();
    const QString root = QFileInfo(bin).absolutePath();
    const QStringList loaders{real, bin + QStringLiteral("/wine"), bin + QStringLiteral("/wine64"),
                              root + QStringLiteral("/lib/wine/wine"),
                              root + QStringLiteral("/lib/wine/wine64")};
    for (const QString& loader : loaders) {
        if (!QFileInfo(loader).isExecutable())
            continue;
        const quint16 machine = elfMachineOf(loader);
        if (machine == kElfI386)
            out.i386 = true;
        else if (machine == kElfAmd64)
            out.amd64 = true;
        out.known |= machine == kElfI386 || machine == kElfAmd64;
    }
    // A WoW64 build runs 32-bit programs in its 64-bit loader, with the 32-bit Windows side of
    // ntdll beside the 64-bit libraries.
    if (out.amd64 && !out.i386) {
        for (const QString& lib : {QStringLiteral("/lib/wine"), QStringLiteral("/lib64/wine"),
                                   QStringLiteral("/lib/x86_64-linux-gnu/wine")}) {
            if (QFileInfo(root + lib + QStringLiteral("/i386-windows/ntdll.dll")).isFile())
                out.i386 = true;
        }
    }
    return out;
}

QString wineLacking(const WineArchitectures& wine, PeMachine machine)
{
    if (wine.runs(machine))
        return {};
    return machine == PeMachine::I386 ? QStringLiteral("wine32") : QStringLiteral("wine64");
}

QString winePrefix()
{
    const QString set = qEnvironmentVariable("WINEPREFIX");
    if (QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return QDir::homePath() + QStringLiteral("/.wine");
}

QString windowsPathByDrives(const QString& prefix, const QString& unixPath)
{
    const QString path = QDir::cleanPath(QFileInfo(unixPath).absoluteFilePath());
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    const auto windows = [&](QChar letter, qsizetype from) {
        return QString(letter.toUpper()) + QStringLiteral(":\\") + parts.mid(from).join(u'\\');
    };

    const QDir dosdevices(prefix + QStringLiteral("/dosdevices"));
    if (!dosdevices.exists())
        return windows(u'z', 0);

    std::vector<std::pair<QChar, std::pair<dev_t, ino_t>>> drives;
    const QStringList names = dosdevices.entryList(QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // "c:" and "z:"; "c::" (the raw device) and "com1" are no folders.
        if (name.size() != 2 || name[1] != u':' || !name[0].isLetter() || name[0].unicode() > 127)
            continue;
        if (const auto id = identityOf(dosdevices.filePath(name)))
            drives.emplace_back(name[0].toLower(), *id);
    }
    // From the whole path up to "/": the first folder that is a drive's, the lowest letter
    // where two drives share it.
    for (qsizetype kept = parts.size(); kept >= 0; --kept) {
        const auto id = identityOf(u'/' + parts.mid(0, kept).join(u'/'));
        if (!id)
            continue;
        std::optional<QChar> letter;
        for (const auto& [drive, driveId] : drives) {
            if (driveId == *id && (!letter || drive < *letter))
                letter = drive;
        }
        if (letter)
            return windows(*letter, kept);
    }
    return {};
}

} // namespace platform
