// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/ConversionBatch.h"

#include "converter/PageConversion.h"
#include "converter/PageReader.h"
#include "converter/PageSaver.h"
#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

namespace recodio
{

namespace
{

bool insideTree(const QString& root, const QString& target)
{
    return target == root || target.startsWith(root + QLatin1Char('/')) ||
           (root == QLatin1String("/") && target.startsWith(root));
}

PageVerdict keep(const BatchPage& page, const QString& reason, bool listed)
{
    PageVerdict v;
    v.kind = PageVerdict::Kind::Keep;
    v.path = page.path;
    v.shown = page.shown;
    v.reason = reason;
    v.listed = listed;
    return v;
}

// reason is the short text for a line that already names the page; message is a whole sentence
// that stands by itself. run() also builds its Missing verdicts here and changes the kind
// afterwards.
PageVerdict error(const BatchPage& page, const QString& reason, const QString& message)
{
    PageVerdict v;
    v.kind = PageVerdict::Kind::Error;
    v.path = page.path;
    v.shown = page.shown;
    v.reason = reason;
    v.message = message;
    return v;
}

// Gone, or a folder under a page's name: the page is not there.
bool missing(const QString& path)
{
    // The link is followed first. Where that fails but the path's own entry still answers, as with
    // a link whose target is gone, the page does not count as missing and goes on to be read.
    if (const auto followed = platform::posix_io::statOf(path))
        return followed->stamp.folder;
    return !platform::posix_io::statOf(path, false);
}

} // namespace

QString ConversionBatch::keptReason(RewriteBranch branch)
{
    switch (branch) {
    case RewriteBranch::AlreadyUtf8:
        return QStringLiteral("すでに UTF-8");
    case RewriteBranch::NoDeclaration:
        return QStringLiteral("charset の指定がない");
    case RewriteBranch::Unreadable:
        return QStringLiteral("どの文字コードでも正しく読めない");
    case RewriteBranch::Ambiguous:
        return QStringLiteral("文字コードを一つに決められない");
    case RewriteBranch::ShiftJis:
    case RewriteBranch::Other:
        break;
    }
    return {};
}

QString ConversionBatch::keptLine(const PageVerdict& verdict)
{
    // Both values go in with one call, so a page named a%2.htm keeps its "%2" instead of having
    // the reason put there.
    return QStringLiteral("%1（%2）").arg(verdict.shown, verdict.reason);
}

// Only records what it finds: a problem set here makes run() decide the page without opening it,
// as an error or as kept according to page.error.
BatchPage ConversionBatch::gather(const QString& root, const QString& path, const QString& shown)
{
    const QFileInfo info(path);
    const QString tree = QFileInfo(root).canonicalFilePath();
    // The page under the tree's real folder, so that it is written beneath it (PageSaver).
    BatchPage page{
        tree + QLatin1Char('/') + QDir(root).relativeFilePath(path), shown, {}, false, tree};
    if (info.isSymLink()) {
        // Resolves a whole chain of links, so a link to another link is judged by where the last
        // one ends. Empty when the target does not exist.
        const QString target = info.canonicalFilePath();
        if (target.isEmpty()) {
            page.problem = QStringLiteral("リンク先がない");
            page.error = true;
        } else if (!insideTree(tree, target)) {
            // error stays false: a link out of the tree is kept, and does not make the batch
            // report a failure.
            page.problem = QStringLiteral("ツリーの外へのシンボリックリンク");
        } else if (!QFileInfo(target).isFile()) {
            page.problem = QStringLiteral("ファイルではない");
            page.error = true;
        } else {
            // The page the link leads to, as it is in the tree.
            page.path = target;
        }
    } else if (info.exists() && !info.isFile()) {
        // A path that does not exist gets no problem here; run() looks again and gives it the
        // Missing verdict.
        page.problem = QStringLiteral("ファイルではない");
        page.error = true;
    }
    const auto st = tree.isEmpty() ? std::nullopt : platform::posix_io::statOf(tree);
    if (!st) {
        // Without the folder's identity the page is treated as having no tree, and run() then
        // files it under its canonical path.
        page.root.clear();
    } else {
        page.rootDevice = st->stamp.device;
        page.rootInode = st->stamp.inode;
    }
    return page;
}

// Sweeps the folders, decides the pages one by one while staging the new bytes, saves them with a
// single commit, and then corrects the verdicts that the save proved wrong. The counts come last
// for that reason.
ConversionBatch::Result ConversionBatch::run(const QList<BatchPage>& pages,
                                             const std::function<void(const PageVerdict&)>& decided)
{
    const bool convert = m_mode == Mode::Convert;
    Result result;
    PageSaver saver;
    // Holds positions in result.verdicts rather than references, because the list may move its
    // elements as it grows.
    QHash<QString, qsizetype> staged; // the page's own path -> its verdict
    // What killed runs left: a check puts back the pages cut in the middle of a write in place,
    // so that it reports what a conversion would find, and removes nothing else.
    for (const QString& folder : m_folders)
        platform::temporaries::sweep(folder, convert
                                                 ? platform::temporaries::Sweep::Everything
                                                 : platform::temporaries::Sweep::InterruptedWrites);
    QSet<QPair<quint64, quint64>> seen;
    for (const BatchPage& page : pages) {
        if (m_beforePage)
            m_beforePage(page);
        // A file reached twice (a link in the tree and its target) is one page, decided once.
        const auto st =
            page.problem.isEmpty() ? platform::posix_io::statOf(page.path) : std::nullopt;
        if (st) {
            // An inode number is unique only within its device, so both are compared. The second
            // name gets no verdict and no call to decided. Pages with a problem are not looked up
            // and so never take part.
            const QPair<quint64, quint64> file(st->stamp.device, st->stamp.inode);
            if (seen.contains(file))
                continue;
            seen.insert(file);
        }
        PageVerdict v;
        if (!page.problem.isEmpty()) {
            v = page.error ? error(page, page.problem,
                                   QStringLiteral("ファイル %1 を変換できません。%2")
                                       .arg(QDir::toNativeSeparators(page.path), page.problem))
                           : keep(page, page.problem, false);
        } else if (missing(page.path)) {
            v = error(page, QStringLiteral("ファイルがない"),
                      QStringLiteral("ファイル %1 がありません。")
                          .arg(QDir::toNativeSeparators(page.path)));
            // Counted with the errors, but unlike Error it does not end the batch when
            // m_stopAtError is set.
            v.kind = PageVerdict::Kind::Missing;
        } else {
            try {
                // Set anew for each page, since one batch can hold pages from several trees, and
                // before the conversion, which stages the page through the callback.
                saver.setTree(page.root, page.rootDevice, page.rootInode);
                const PageConversion::Outcome outcome = PageConversion::run(
                    page.path, convert ? &saver : nullptr,
                    [&](const PageReader::Stamp& stamp, const QByteArray& bytes) {
                        if (convert)
                            saver.stage(page.path, stamp, bytes);
                    });
                // Tested before the plan, which was made from bytes that may no longer be the
                // file's.
                if (outcome.changing) {
                    v = keep(page, QStringLiteral("読み取り中に書き換えられた"), false);
                } else if (!outcome.plan.rewrites()) {
                    const RewriteBranch b = outcome.plan.branch;
                    // A page without a declaration is the teacher's to handle by hand, as is
                    // one whose text cannot be read: both are listed.
                    v = keep(page, keptReason(b), b != RewriteBranch::AlreadyUtf8);
                    // keep() leaves the branch at its default, NoDeclaration, so the real one is
                    // filled in here.
                    v.branch = b;
                } else {
                    v.kind = PageVerdict::Kind::Convert;
                    v.path = page.path;
                    v.shown = page.shown;
                    v.branch = outcome.plan.branch;
                    v.charset = outcome.plan.charset;
                    v.declared = outcome.plan.declared;
                    // The verdict is appended only further down, so size() is the position it will
                    // get: 0 for the first page. The key must be spelt as the saver reports the
                    // path, because the lookups after the commit answer 0 for an unknown one,
                    // which is the first page's verdict.
                    if (convert)
                        staged.insert(page.root.isEmpty() ? QFileInfo(page.path).canonicalFilePath()
                                                          : QDir::cleanPath(page.path),
                                      result.verdicts.size());
                }
            } catch (const platform::FileError& e) {
                v = error(page, e.message(), e.message());
            }
        }
        result.verdicts.append(v);
        if (decided)
            decided(v);
        // Leaves only the loop: the commit below still saves the pages staged so far.
        if (v.kind == PageVerdict::Kind::Error && m_stopAtError)
            break;
    }
    if (convert) {
        const QList<PageSaver::Failure> failures = saver.commit();
        for (const PageSaver::Failure& f : failures) {
            PageVerdict& v = result.verdicts[staged.value(f.path)];
            // The path and the name are copied into a temporary page before v is overwritten; the
            // charset and the declared value of the failed conversion go away with the old
            // verdict.
            v = error({v.path, v.shown, {}, false, {}, 0, 0}, f.message, f.message);
        }
        // Not for its text: a teacher runs the batch again for it.
        for (const QString& changed : saver.changed()) {
            PageVerdict& v = result.verdicts[staged.value(changed)];
            v = keep({v.path, v.shown, {}, false, {}, 0, 0},
                     QStringLiteral("変換中にほかのプログラムが書き換えた"), false);
        }
        // These pages stay converted and only gain a reason, which names the page they were saved
        // with.
        for (const PageSaver::SameFile& same : saver.sameFiles()) {
            const QString as = result.verdicts[staged.value(same.as)].shown;
            PageVerdict& v = result.verdicts[staged.value(same.page)];
            v.reason =
                QStringLiteral("%1 と同じファイル（リンク）なので、いっしょに変換した").arg(as);
        }
    }
    // Counted from the corrected verdicts: of three pages staged, one that fails in the commit
    // gives 2 converted and 1 error.
    for (const PageVerdict& v : result.verdicts) {
        switch (v.kind) {
        case PageVerdict::Kind::Convert:
            ++result.converted;
            break;
        case PageVerdict::Kind::Keep:
            ++result.kept;
            break;
        case PageVerdict::Kind::Error:
        case PageVerdict::Kind::Missing:
            ++result.errors;
            break;
        }
    }
    return result;
}

} // namespace recodio
