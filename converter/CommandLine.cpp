#include "converter/CommandLine.h"

#include "converter/CharsetRewrite.h"
#include "converter/HtmlFolder.h"
#include "converter/PageConversion.h"
#include "converter/PageReader.h"
#include "converter/PageSaver.h"
#include "platform/FileError.h"
#include "platform/InPlaceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace recodio
{

namespace
{

const QString kUsage = QStringLiteral(
    "使い方: recodio --check フォルダ…\n"
    "        recodio --convert フォルダ…\n"
    "  --check          変換せずに、ページごとにすることを表示します\n"
    "  --convert        ページを UTF-8 に変換します\n"
    "  --include 型     *.htm? のほかに対象とするファイル名の型（例: --include '*.css'）\n");

bool insideTree(const QString& root, const QString& target)
{
    return target == root || target.startsWith(root + QLatin1Char('/'));
}

QString keptReason(RewriteBranch branch)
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

} // namespace

CommandLine::CommandLine(QTextStream& out, QTextStream& err, bool progress)
    : m_out(out), m_err(err), m_progress(progress)
{
}

bool CommandLine::wanted(const QStringList& arguments)
{
    return !arguments.isEmpty();
}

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
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

void CommandLine::walk(const QString& root, const QString& folder, const QString& shown,
                       QList<Entry>& entries) const
{
    // A page a killed run was writing in place is put back whole before it is read.
    platform::recoverInPlaceWrites(folder);
    // Hidden names stay out, as in the window; so do the temporaries of an unfinished save.
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QList<QFileInfo> folders;
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        const QString path = folder + QLatin1Char('/') + name;
        const QString label = shown + QLatin1Char('/') + name;
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            // A link to a folder is never walked: it could leave the tree or loop.
            if (!included(name))
                continue;
            if (target.isEmpty())
                entries.append({path, label, QStringLiteral("リンク先がない"), true});
            else if (!insideTree(root, target))
                entries.append(
                    {path, label, QStringLiteral("ツリーの外へのシンボリックリンク"), false});
            else if (!QFileInfo(target).isFile())
                entries.append({path, label, QStringLiteral("ファイルではない"), true});
            else
                entries.append({path, label, {}, false});
            continue;
        }
        if (info.isDir()) {
            folders << info;
            continue;
        }
        if (!included(name))
            continue;
        if (!info.isFile())
            entries.append({path, label, QStringLiteral("ファイルではない"), true});
        else
            entries.append({path, label, {}, false});
    }
    for (const QFileInfo& info : folders) {
        walk(root, folder + QLatin1Char('/') + info.fileName(),
             shown + QLatin1Char('/') + info.fileName(), entries);
    }
}

int CommandLine::run(const QStringList& arguments)
{
    enum class Mode { None, Check, Convert } mode = Mode::None;
    QStringList trees;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--check") || a == QLatin1String("--convert")) {
            const Mode m = a == QLatin1String("--check") ? Mode::Check : Mode::Convert;
            if (mode != Mode::None && mode != m)
                return usage(QStringLiteral("--check と --convert は一緒に使えません。"));
            mode = m;
        } else if (a == QLatin1String("--include")) {
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("--include のあとにファイル名の型がありません。"));
            m_patterns << arguments[++i];
        } else if (a.startsWith(QLatin1String("--include="))) {
            m_patterns << a.mid(10);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            m_out << kUsage;
            m_out.flush();
            return 0;
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            return usage(QStringLiteral("知らないオプションです: %1").arg(a));
        } else {
            trees << a;
        }
    }
    if (mode == Mode::None)
        return usage(QStringLiteral("--check か --convert を指定してください。"));
    if (trees.isEmpty())
        return usage(QStringLiteral("フォルダを指定してください。"));

    QList<Entry> entries;
    bool failed = false;
    for (const QString& tree : trees) {
        const QString root = QFileInfo(tree).canonicalFilePath();
        if (root.isEmpty() || !QFileInfo(root).isDir()) {
            m_err << QStringLiteral("フォルダ %1 がありません。").arg(tree) << '\n';
            failed = true;
            continue;
        }
        walk(root, root, QDir::cleanPath(tree), entries);
    }

    const bool convert = mode == Mode::Convert;
    PageSaver saver;
    QStringList kept;
    QHash<QString, int> staged; // the page's own path -> its entry
    int converted = 0;
    int unchanged = 0;
    int errors = 0;
    auto report = [&](const QString& verdict, const QString& shown, const QString& detail) {
        if (m_progress) {
            m_err << "\r\033[K";
            m_err.flush();
        }
        m_out << verdict << "  " << shown;
        if (!detail.isEmpty())
            m_out << "  (" << detail << ")";
        m_out << '\n';
        m_out.flush();
    };
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (m_progress && convert) {
            m_err
                << QStringLiteral("\r\033[K[%1/%2] %3").arg(i + 1).arg(entries.size()).arg(e.shown);
            m_err.flush();
        }
        if (!e.problem.isEmpty()) {
            report(e.error ? QStringLiteral("エラー") : QStringLiteral("そのまま"), e.shown,
                   e.problem);
            if (e.error) {
                ++errors;
            } else {
                ++unchanged;
            }
            continue;
        }
        try {
            const QString path = e.path;
            const PageConversion::Outcome outcome =
                PageConversion::run(path, convert ? &saver : nullptr,
                                    [&](const PageReader::Stamp& stamp, const QByteArray& bytes) {
                                        if (convert)
                                            saver.stage(path, stamp, bytes);
                                    });
            if (outcome.changing) {
                report(QStringLiteral("そのまま"), e.shown,
                       QStringLiteral("読み取り中に書き換えられた"));
                kept << e.shown;
                ++unchanged;
                continue;
            }
            const RewritePlan& plan = outcome.plan;
            if (!plan.rewrites()) {
                report(QStringLiteral("そのまま"), e.shown, keptReason(plan.branch));
                if (plan.branch == RewriteBranch::Unreadable ||
                    plan.branch == RewriteBranch::Ambiguous)
                    kept << e.shown;
                ++unchanged;
                continue;
            }
            const QString detail = QStringLiteral("%1 として読み、charset=%2")
                                       .arg(QString::fromLatin1(plan.charset), plan.declared);
            if (convert) {
                staged.insert(QFileInfo(e.path).canonicalFilePath(), i);
                report(QStringLiteral("変換"), e.shown, detail);
            } else {
                report(QStringLiteral("変換する"), e.shown, detail);
            }
            ++converted;
        } catch (const platform::FileError& error) {
            report(QStringLiteral("エラー"), e.shown, error.message());
            ++errors;
        }
    }
    if (convert) {
        const QList<PageSaver::Failure> failures = saver.commit();
        for (const PageSaver::Failure& f : failures) {
            report(QStringLiteral("エラー"), entries[staged.value(f.path)].shown, f.message);
            --converted;
            ++errors;
        }
        for (const QString& page : saver.changed()) {
            const QString shown = entries[staged.value(page)].shown;
            report(QStringLiteral("そのまま"), shown,
                   QStringLiteral("変換中にほかのプログラムが書き換えた"));
            kept << shown;
            --converted;
            ++unchanged;
        }
    }
    if (m_progress) {
        m_err << "\r\033[K";
        m_err.flush();
    }
    m_out << (convert ? QStringLiteral("%1 個を変換、%2 個はそのまま、%3 個はエラー")
                      : QStringLiteral("%1 個を変換します、%2 個はそのまま、%3 個はエラー"))
                 .arg(converted)
                 .arg(unchanged)
                 .arg(errors)
          << '\n';
    if (!kept.isEmpty()) {
        m_out << QStringLiteral("次のファイルは文字コードを正しく読み取れないため、変換%1。")
                     .arg(convert ? QStringLiteral("しませんでした") : QStringLiteral("しません"))
              << '\n';
        for (const QString& shown : kept)
            m_out << "  " << shown << '\n';
    }
    m_out.flush();
    return (failed || errors > 0) ? 1 : 0;
}

} // namespace recodio
