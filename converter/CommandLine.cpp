// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CommandLine.h"

#include "converter/HtmlFolder.h"
#include "platform/PosixIo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

namespace recodio
{

namespace
{

// Printed in two ways: usage() sends it to m_err after a mistake, with status 2, while --help
// sends it to m_out with status 0.
const QString kUsage = QStringLiteral(
    "使い方: recodio --check フォルダ…\n"
    "        recodio --convert フォルダ…\n"
    "  --check          変換せずに、ページごとにすることを表示します\n"
    "  --convert        ページを UTF-8 に変換します\n"
    "  --include 型     *.htm? のほかに対象とするファイル名の型（例: --include '*.css'）\n");

// A name on one line whatever it holds: a line break or a tab in a name would forge a line.
QString oneLine(QString name)
{
    name.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    name.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    name.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return name;
}

// Bytes outside ASCII as \\xHH, so that a name in another encoding is still told exactly.
QString bytesShown(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and its hex digits wrong.
        // The byte 0x83 comes out as \x83, and the width of 2 padded with 0 turns a tab into \x09.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

CommandLine::CommandLine(QTextStream& out, QTextStream& err, bool progress)
    : m_out(out), m_err(err), m_progress(progress)
{
}

bool CommandLine::wanted(const QStringList& arguments)
{
    // One argument of whatever kind is enough: a bare folder or a mistyped option counts too, and
    // run() answers it with the usage and status 2.
    return !arguments.isEmpty();
}

// Returns the status itself, so that run() can end with "return usage(...)" at the point where it
// finds the mistake. An empty message prints the usage alone.
int CommandLine::usage(const QString& message)
{
    if (!message.isEmpty())
        m_err << message << '\n';
    m_err << kUsage;
    m_err.flush();
    return 2;
}

bool CommandLine::included(const QString& name) const
{
    if (HtmlFolder::matchesMask(name))
        return true;
    for (const QString& pattern : m_patterns) {
        // The expression built from a wildcard is anchored at both ends and sees the bare name,
        // not the path: '*.css' takes A.CSS but not a.css.bak.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// Calls itself for each subfolder. root stays the same, while folder (the path that is opened) and
// shown (the name in the output) grow by the same part: /home/site and site become /home/site/img
// and site/img.
void CommandLine::walk(const QString& root, const QString& folder, const QString& shown,
                       QList<BatchPage>& pages, QStringList& folders) const
{
    // The batch puts back the pages that a killed run was writing in place before it reads
    // them, in a check too (ConversionBatch::setFolders).
    folders << folder;
    struct Entry {
        QString name;
        bool folder = false;
    };
    QList<Entry> entries;
    QStringList odd; // names that are not in the system's encoding, shown by their bytes
    namespace io = platform::posix_io;
    const bool listed = io::forEachEntry(QFile::encodeName(folder), [&](const io::FolderEntry& e) {
        const QByteArray bytes(e.name, qsizetype(e.length));
        // Hidden names stay out, as in the window; so do the temporaries of an unfinished
        // save.
        if (bytes.startsWith('.'))
            return true;
        const QString name = QFile::decodeName(bytes);
        bool isFolder = e.kind == io::FolderEntry::Kind::Folder;
        // Some file systems do not tell an entry's type in the listing, so it is asked for
        // separately. If that fails, the entry goes on as a file, not as a folder.
        if (e.kind == io::FolderEntry::Kind::Unknown) {
            const std::optional<io::EntryStat> st = io::statAt(e.dirFd, bytes);
            isFolder = st && st->stamp.folder;
        }
        // Decoding loses bytes that are not valid in the system's encoding, so a name that does
        // not encode back to the same bytes could not be opened through its QString. Latin-1 gives
        // one character per byte, which keeps an ASCII ending such as .htm matchable below.
        if (QFile::encodeName(name) != bytes) {
            // An old site unzipped as it was: its names are code page 932 bytes.
            if (isFolder || HtmlFolder::matchesMask(QString::fromLatin1(bytes)))
                odd << shown + QLatin1Char('/') + bytesShown(bytes) + (isFolder ? "/" : "");
            return true;
        }
        entries.append({name, isFolder});
        return true;
    });
    if (!listed) {
        // Entries read before the failure are dropped: the folder becomes one error, which makes
        // the exit status 1, and nothing beneath it is walked.
        pages << BatchPage{folder, shown, QStringLiteral("フォルダを読めない"), true, {}, 0, 0};
        return;
    }
    // The listing comes in no fixed order. Names are compared without case first, and the second
    // comparison settles pairs such as A.htm and a.htm, so that the output is the same on each
    // run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    // The path is the folder's, as the name itself has no usable QString. With error false the
    // batch counts these as kept, so they do not change the exit status.
    for (const QString& name : odd)
        pages << BatchPage{
            folder, name, QStringLiteral("名前が UTF-8 でない（読めるように名前を変えてください）"),
            false,  {},   0,
            0};
    // Subfolders wait until this folder's own pages are gathered, so a folder's pages stand
    // together ahead of those beneath it.
    QStringList subfolders;
    for (const Entry& e : entries) {
        // A link to a folder is never walked: it could leave the tree or loop.
        if (e.folder) {
            subfolders << e.name;
            continue;
        }
        if (included(e.name)) {
            pages << ConversionBatch::gather(root, folder + QLatin1Char('/') + e.name,
                                             shown + QLatin1Char('/') + e.name);
        }
    }
    for (const QString& name : subfolders) {
        walk(root, folder + QLatin1Char('/') + name, shown + QLatin1Char('/') + name, pages,
             folders);
    }
}

// The arguments are read to the end before a folder is touched, so a mistake among them changes
// nothing on disk. Then the trees are walked, the batch runs over all their pages at once, and the
// verdicts are printed after it has saved.
int CommandLine::run(const QStringList& arguments)
{
    enum class Mode { None, Check, Convert } mode = Mode::None;
    QStringList trees;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Everything after "--" is a folder, even one whose name begins with "-".
        if (a == QLatin1String("--")) {
            trees << arguments.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--check") || a == QLatin1String("--convert")) {
            const Mode m = a == QLatin1String("--check") ? Mode::Check : Mode::Convert;
            // Naming the same mode twice is accepted; only the two different modes together are
            // refused.
            if (mode != Mode::None && mode != m)
                return usage(QStringLiteral("--check と --convert は一緒に使えません。"));
            mode = m;
        } else if (a == QLatin1String("--include")) {
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("--include のあとにファイル名の型がありません。"));
            // Stepping i over the value keeps the loop from taking it for a folder. Whatever
            // follows is the pattern, even a word such as --check.
            m_patterns << arguments[++i];
        } else if (a.startsWith(QLatin1String("--include="))) {
            // 10 is the length of "--include=", so --include=*.css leaves *.css.
            m_patterns << a.mid(10);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            m_out << kUsage;
            m_out.flush();
            return 0;
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            return usage(QStringLiteral("知らないオプションです: %1").arg(a));
        } else {
            // A lone "-" lands here too, as a folder's name.
            trees << a;
        }
    }
    if (mode == Mode::None)
        return usage(QStringLiteral("--check か --convert を指定してください。"));
    if (trees.isEmpty())
        return usage(QStringLiteral("フォルダを指定してください。"));

    // A tree that is not there is reported first, as a page would be, and counted.
    QList<BatchPage> pages;
    QStringList folders;
    for (const QString& tree : trees) {
        // Empty when the path does not exist. A tree named through a link is walked at its real
        // place, while the output keeps the name as typed, only cleaned: site// is shown as site.
        const QString root = QFileInfo(tree).canonicalFilePath();
        if (root.isEmpty() || !QFileInfo(root).isDir()) {
            pages << BatchPage{tree, tree, QStringLiteral("フォルダがない"), true, {}, 0, 0};
            continue;
        }
        walk(root, root, QDir::cleanPath(tree), pages, folders);
    }

    const bool convert = mode == Mode::Convert;
    ConversionBatch batch(convert ? ConversionBatch::Mode::Convert : ConversionBatch::Mode::Check);
    batch.setFolders(folders);
    qsizetype done = 0;
    if (m_progress && convert) {
        batch.setBeforePage([&](const BatchPage& page) {
            // The name goes in last, so a "%1" inside it is not taken for a place to fill. The
            // count includes a page that the batch then skips as a duplicate, because the hook
            // runs before that test.
            m_err << QStringLiteral("\r\033[K[%1/%2] %3")
                         .arg(++done)
                         .arg(pages.size())
                         .arg(oneLine(page.shown));
            // The progress line has no line break, so it must be pushed out by hand to be seen
            // while the page is worked on.
            m_err.flush();
        });
    }
    const ConversionBatch::Result result = batch.run(pages);
    if (m_progress) {
        m_err << "\r\033[K";
        m_err.flush();
    }
    QStringList listed;
    for (const PageVerdict& v : result.verdicts) {
        QString verdict;
        QString detail = v.reason;
        switch (v.kind) {
        case PageVerdict::Kind::Convert:
            verdict = convert ? QStringLiteral("変換") : QStringLiteral("変換する");
            // A reason on a converted page means that it was saved as another page's second name;
            // that is told instead of the charset.
            detail = v.reason.isEmpty() ? QStringLiteral("%1 として読み、charset=%2")
                                              .arg(QString::fromLatin1(v.charset), v.declared)
                                        : v.reason;
            break;
        case PageVerdict::Kind::Keep:
            verdict = QStringLiteral("そのまま");
            if (v.listed)
                listed << oneLine(ConversionBatch::keptLine(v));
            break;
        case PageVerdict::Kind::Error:
        case PageVerdict::Kind::Missing:
            verdict = QStringLiteral("エラー");
            break;
        }
        m_out << verdict << "  " << oneLine(v.shown);
        if (!detail.isEmpty())
            m_out << "  (" << oneLine(detail) << ")";
        m_out << '\n';
    }
    // The three numbers add up to the verdicts, not to the pages gathered: a file reached twice
    // has one verdict. Missing pages are among the errors.
    m_out << (convert ? QStringLiteral("%1 個を変換、%2 個はそのまま、%3 個はエラー")
                      : QStringLiteral("%1 個を変換します、%2 個はそのまま、%3 個はエラー"))
                 .arg(result.converted)
                 .arg(result.kept)
                 .arg(result.errors)
          << '\n';
    if (!listed.isEmpty()) {
        m_out << (convert ? QStringLiteral("次のファイルは変換しませんでした。")
                          : QStringLiteral("次のファイルは変換しません。"))
              << '\n';
        for (const QString& shown : listed)
            m_out << "  " << shown << '\n';
    }
    m_out.flush();
    // Kept pages leave the status at 0, even those listed above for the user to handle.
    return result.errors > 0 ? 1 : 0;
}

} // namespace recodio
