// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoPane.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "portable/TextCodec.h"

namespace gallerio
{

namespace
{

const QString kWorkHint = QStringLiteral("作品のメモ");
const QString kDateHint = QStringLiteral("日にちのメモ");

bool endsWithPane(const QByteArray& bytes, const QString& pane)
{
    const QStringList file = portable::splitLines(decodeMemoDetecting(bytes).text);
    const QStringList mine = portable::splitLines(pane);
    return file.size() >= mine.size() && file.mid(file.size() - mine.size()) == mine;
}

} // namespace

MemoPane::MemoPane(platform::FileSystem& files, FolderSource folder, QObject* parent)
    : QObject(parent), m_files(files), m_folder(std::move(folder))
{
}

QString MemoPane::text() const
{
    return m_source ? m_source() : m_shownText;
}

QString MemoPane::paneForm(const QString& text)
{
    // What a plain-text pane gives back: every break one "\n", no-break spaces as spaces.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : t) {
        switch (c.unicode()) {
        case u'\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0:
        case 0xFDD1:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return t;
}

QString MemoPane::capturePicture() const
{
    return m_subject.isEmpty() ? QString()
                               : platform::replaceExtension(m_subject, QStringLiteral(".jpeg"));
}

void MemoPane::noteSaved(const QString& path, const MemoSaveResult& result)
{
    if (!result.edited)
        return;
    emit saved(path);
    // Said once for a memo until it is stored again, however often the pane is saved meanwhile.
    if (result.failure.isEmpty()) {
        m_failedAt.clear();
    } else if (m_failedAt != path) {
        m_failedAt = path;
        emit saveFailed(path, result.failure);
    }
}

void MemoPane::saveNow()
{
    if (m_locked)
        return;
    const QString KIJUNDIRNOW = m_folder();
    QString failure;
    const TsaveResult result = tsave(m_files, m_memo, KIJUNDIRNOW, text(), &failure);
    if (result == TsaveResult::EmptyPane)
        show(QString());
    else if (result == TsaveResult::Saved)
        noteSaved(MemoPaths::saveTarget(m_memo, KIJUNDIRNOW), {true, failure});
}

void MemoPane::saveInPlace()
{
    const QString pane = text();
    if (m_locked || m_memo.BKF.isEmpty() || pane == m_memo.BKTEXT)
        return;
    const QString target = MemoPaths::saveTarget(m_memo, m_folder());
    if (target != m_memo.BKF) {
        saveNow();
        return;
    }
    const MemoSaveResult saved = saveIfEdited(m_files, m_memo, target, pane);
    noteSaved(target, saved);
    // Not stored: the pane keeps the edit, and the next save tries again.
    if (!saved.edited || !saved.failure.isEmpty())
        return;
    try {
        const bool exists = m_files.fileExists(target);
        const QByteArray bytes = exists ? m_files.readFile(target, kMemoReadLimit) : QByteArray();
        if (exists ? bytes == memoBytes(pane) : memoIsEmpty(pane)) {
            // The pane stays as the pupil left it, cursor and all.
            m_memo.BKTEXT = pane;
            m_shownText = pane;
            m_memo.shown = {exists, bytes, false, m_memo.shown.utf8First};
        } else if (exists && (!m_memo.shown.exists || bytes != m_memo.shown.bytes) &&
                   endsWithPane(bytes, pane)) {
            // Another writer's text kept above the pane's: the pane shows both, as the file has.
            lock(!showMemo(bytes, m_memo.shown.utf8First));
        }
        // Otherwise the write failed (read-only media): the edit waits in the pane.
    } catch (const platform::FileError&) {
        // Unreadable now: the next save compares as before.
    }
}

void MemoPane::saveShownUnless(const QString& next)
{
    if (!m_memo.BKF.isEmpty() && m_memo.BKF != next && !m_locked)
        noteSaved(m_memo.BKF, saveIfEdited(m_files, m_memo, m_memo.BKF, text()));
}

void MemoPane::showWorkHint()
{
    m_memo.tag = WorkMemo;
    setHint(kWorkHint);
}

void MemoPane::showDateHint()
{
    m_memo.tag = DateMemo;
    setHint(kDateHint);
}

void MemoPane::setHint(const QString& hint)
{
    m_hint = hint;
    emit hintChanged(hint);
}

void MemoPane::lock(bool locked)
{
    m_locked = locked;
    emit lockChanged(locked);
}

void MemoPane::show(const QString& text)
{
    m_memo.BKTEXT = paneForm(text);
    m_shownText = m_memo.BKTEXT;
    emit textShown(m_memo.BKTEXT);
}

void MemoPane::emptyText()
{
    show(QString());
}

bool MemoPane::showMemo(const QByteArray& bytes, bool utf8First)
{
    if (bytes.size() > kMemoEditLimit) {
        show(tooLargeMemoPane(bytes));
        // Never written back, so its bytes need not be kept for a comparison.
        m_memo.shown = {true, QByteArray(), true, utf8First};
        return false;
    }
    MemoText text;
    std::optional<QString> utf8;
    if (utf8First)
        utf8 = decodeMemoUtf8(bytes);
    if (utf8)
        text.text = *utf8;
    else
        text = decodeMemoDetecting(bytes);
    show(text.text);
    m_memo.shown = {true, bytes, text.lossy, utf8First};
    return true;
}

void MemoPane::showNoMemo()
{
    show(QString());
    m_memo.shown = {};
}

void MemoPane::announce()
{
    m_subject = m_memo.BKF;
    emit subjectChanged(m_subject, m_memo.tag);
    if (!m_subject.isEmpty())
        emit captureNameProposed(capturePicture());
}

void MemoPane::proposeCapture()
{
    if (!m_subject.isEmpty())
        emit captureNameProposed(capturePicture());
}

void MemoPane::loadDetecting(const QString& F)
{
    m_memo.BKF = F;
    if (!m_files.fileExists(F) && !m_files.dirExists(F)) {
        lock(false);
        showNoMemo();
        announce();
        return;
    }
    try {
        lock(!showMemo(m_files.readFile(F, kMemoReadLimit), false));
    } catch (const platform::FileError&) {
        // Unreadable: the pane is emptied and locked, so that no other memo's text can be saved
        // under this path, and the error goes on to the caller.
        showNoMemo();
        lock(true);
        announce();
        throw;
    }
    announce();
}

void MemoPane::loadWorkMemo(const QString& F)
{
    m_memo.BKF = F;
    if (m_files.fileExists(F)) {
        try {
            // A memo that is not UTF-8 (Shift_JIS from another program) is shown through the
            // detecting reader rather than as an empty pane whose edit would replace it.
            lock(!showMemo(m_files.readFile(F, kMemoReadLimit), true));
        } catch (const platform::FileError&) {
            // Unreadable (locked): the pane must not keep the previous memo under this path.
            showNoMemo();
            lock(true);
        }
    } else {
        // A folder in the memo's place can hold no memo: what a pupil typed would be lost.
        lock(m_files.dirExists(F));
        showNoMemo();
    }
    announce();
}

void MemoPane::showNone()
{
    m_memo.BKF.clear();
    lock(false);
    showNoMemo();
    announce();
}

void MemoPane::letGo()
{
    if (!m_locked && !m_memo.BKF.isEmpty())
        noteSaved(m_memo.BKF, saveIfEdited(m_files, m_memo, m_memo.BKF, text()));
    // Nothing typed now could belong to a work: the pane waits, empty, for the next memo.
    m_memo.BKF.clear();
    showNoMemo();
    lock(true);
    announce();
}

void MemoPane::lockEmpty()
{
    show(QString());
    lock(true);
    m_subject.clear();
    emit subjectChanged(QString(), m_memo.tag);
}

void MemoPane::refresh()
{
    if (m_locked || m_memo.BKF.isEmpty() || text() != m_memo.BKTEXT)
        return;
    try {
        if (m_files.fileExists(m_memo.BKF)) {
            const QByteArray bytes = m_files.readFile(m_memo.BKF, kMemoReadLimit);
            if (!m_memo.shown.exists || bytes != m_memo.shown.bytes)
                lock(!showMemo(bytes, m_memo.shown.utf8First));
        } else if (m_memo.shown.exists && !m_files.dirExists(m_memo.BKF)) {
            showNoMemo();
        }
    } catch (const platform::FileError&) {
        // Unreadable now: the pane keeps what it shows; the next transition reads it again.
    }
}

} // namespace gallerio
