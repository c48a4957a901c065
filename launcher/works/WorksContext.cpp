// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksContext.h"

#include "launcher/works/MemoFile.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

namespace gallerio
{

namespace
{

const QString kWorkHint = QStringLiteral("作品のメモ");
const QString kDateHint = QStringLiteral("日にちのメモ");

} // namespace

WorksContext::WorksContext(platform::FileSystem& files, const platform::Clock& clock,
                           QObject* parent)
    : QObject(parent), m_files(files), m_clock(clock), m_paths(clock), m_reader(files)
{
    connect(&m_reader, &WorksFolderReader::changed, this, &WorksContext::readerChanged);
}

void WorksContext::setFolders(const QString& shared, const QString& personal)
{
    m_shared = shared;
    m_personal = personal;
}

QString WorksContext::paneForm(const QString& text)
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

QString WorksContext::selectedItem() const
{
    return m_selected >= 0 && m_selected < m_rows.size() ? m_rows.at(m_selected) : QString();
}

void WorksContext::readerChanged()
{
    emit folderRead(m_reader.folder());
    // A reading leaves no work selected, but for the refresh that others' changes ask for.
    const QString selected = m_refreshing ? selectedItem() : QString();
    m_items = worksListItems(m_reader.names());
    if (!m_refreshing || !m_items.contains(m_hidden))
        m_hidden.clear();
    const QStringList rows = rowsOf(m_items);
    setRows(rows, selected.isEmpty() ? -1 : static_cast<int>(rows.indexOf(selected)));
}

QStringList WorksContext::rowsOf(const QStringList& items)
{
    if (!filtering())
        return items;
    // Works that came since the search began are read as they come.
    m_search.load(m_files, m_folder, items);
    return m_search.filter(items, m_filter);
}

void WorksContext::setRows(const QStringList& rows, int selected)
{
    m_rows = rows;
    m_selected = selected;
    emit rowsChanged(m_rows);
}

void WorksContext::select(int row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    emit selectionChanged(row);
}

void WorksContext::noteSaved(const QString& path)
{
    m_search.memoChanged(m_files, path);
    emit memoSaved(path);
}

void WorksContext::letGoOfWork(const QString& pane)
{
    if (!m_locked && !m_memo.BKF.isEmpty() && saveIfEdited(m_files, m_memo, m_memo.BKF, pane))
        noteSaved(m_memo.BKF);
    // Nothing typed now could belong to a work: the pane waits, empty, for the next memo.
    m_memo.BKF.clear();
    showNoMemo();
    lock(true);
    emit previewCleared();
}

void WorksContext::setFilter(const QString& text, const QString& pane)
{
    m_filter = text;
    const QString selected = selectedItem();
    const QStringList rows = rowsOf(m_items);
    // Most keystrokes of a long word change no match.
    if (rows == m_rows)
        return;
    const int row = selected.isEmpty() ? -1 : static_cast<int>(rows.indexOf(selected));
    setRows(rows, row);
    if (!selected.isEmpty() && row < 0) {
        m_hidden = selected;
        letGoOfWork(pane);
    } else if (selected.isEmpty() && !m_hidden.isEmpty() && rows.contains(m_hidden)) {
        listClicked(static_cast<int>(rows.indexOf(m_hidden)), pane);
    }
}

void WorksContext::prepareSearch()
{
    m_search.load(m_files, m_folder, m_items);
}

bool WorksContext::selectFirstRow(const QString& pane)
{
    if (m_rows.isEmpty())
        return false;
    listClicked(0, pane);
    return true;
}

bool WorksContext::refreshListing(const QString& pane)
{
    if (m_reader.folder().isEmpty() || m_reader.folder() != m_folder)
        return false;
    // Most changes are memos and pictures: the rows are rebuilt only when the works changed.
    if (WorksFolderReader::readWorkNames(m_files, m_reader.folder()) == m_reader.names())
        return false;
    const QString selected = selectedItem();
    m_refreshing = true;
    try {
        m_reader.update();
    } catch (const platform::FileError&) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
    if (!selected.isEmpty() && m_selected < 0)
        letGoOfWork(pane);
    return true;
}

CopyPlan WorksContext::copyPlan() const
{
    CopyPlan plan = planCopy(m_tag, m_selected, selectedItem(), m_shared, m_personal);
    if (m_selected < 0 && filtering()) {
        plan.filtered = true;
        for (const QString& row : m_rows)
            plan.shown << removeExtension(row);
    }
    return plan;
}

void WorksContext::setHint(const QString& hint)
{
    m_hint = hint;
    emit hintChanged(hint);
}

void WorksContext::lock(bool locked)
{
    m_locked = locked;
    emit paneLockChanged(locked);
}

void WorksContext::showPane(const QString& text)
{
    m_memo.BKTEXT = paneForm(text);
    emit paneTextChanged(m_memo.BKTEXT);
}

void WorksContext::clearPane()
{
    showPane(QString());
}

bool WorksContext::showMemo(const QByteArray& bytes, bool utf8First)
{
    if (bytes.size() > kMemoEditLimit) {
        showPane(tooLargeMemoPane(bytes));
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
    showPane(text.text);
    m_memo.shown = {true, bytes, text.lossy, utf8First};
    return true;
}

void WorksContext::showNoMemo()
{
    clearPane();
    m_memo.shown = {};
}

void WorksContext::refresh(const QString& pane)
{
    if (m_locked || m_memo.BKF.isEmpty() || pane != m_memo.BKTEXT)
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

void WorksContext::proposeCaptureName(const QString& item)
{
    emit captureNameProposed(MemoPaths::capturePicture(m_folder, item));
}

void WorksContext::loadMemoDetecting(const QString& F)
{
    if (!m_files.fileExists(F) && !m_files.dirExists(F)) {
        lock(false);
        showNoMemo();
        return;
    }
    try {
        lock(!showMemo(m_files.readFile(F, kMemoReadLimit), false));
    } catch (const platform::FileError&) {
        // Unreadable: the pane is emptied and locked, so that no other memo's text can be saved
        // under this path, and the error goes on to the caller.
        showNoMemo();
        lock(true);
        throw;
    }
}

void WorksContext::startUp()
{
    m_folder = m_shared;
    m_filter.clear();
    m_hidden.clear();
    m_search.clear();
    const QDate today = m_clock.today();
    emit calendarDateChanged(today);
    m_memo.MNOW.clear();
    m_memo.DNOW = m_paths.dateMemoName(today);
    m_memo.tag = DateMemo;
    setHint(kDateHint);
    m_tag = SharedFolder;
    emit folderShown(false);
    FDCHECK(m_shared);
}

bool WorksContext::selectFirstWork()
{
    if (m_rows.isEmpty())
        return false;
    select(0);
    return true;
}

void WorksContext::FDCHECK(const QString& FD)
{
    try {
        m_reader.applyFilePath(FD);
    } catch (const platform::FileError&) {
        // The caption already names FD: the previous folder's works and memo must not stay on
        // show as if they were FD's, where an edit would be saved under FD's path.
        m_items.clear();
        m_hidden.clear();
        setRows({}, -1);
        clearPane();
        lock(true);
        throw;
    }
    QString F;
    if (m_memo.isDateMemo()) {
        if (m_memo.DNOW.isEmpty())
            m_memo.DNOW = m_paths.dateMemoName(m_clock.today());
        F = FD + m_memo.DNOW;
    } else if (m_selected >= 0) {
        m_memo.MNOW = MemoPaths::workMemoName(selectedItem());
        F = FD + m_memo.MNOW;
    }
    m_memo.BKF = F;
    if (F.isEmpty()) {
        lock(false);
        showNoMemo();
        return;
    }
    loadMemoDetecting(F);
    emit previewRequested(F);
}

void WorksContext::TSAVE(const QString& pane)
{
    if (m_locked)
        return;
    const TsaveResult result = tsave(m_files, m_memo, m_folder, pane);
    if (result == TsaveResult::EmptyPane)
        clearPane();
    else if (result == TsaveResult::Saved)
        noteSaved(MemoPaths::saveTarget(m_memo, m_folder));
}

void WorksContext::showFolder(bool personal, const QString& pane)
{
    TSAVE(pane);
    select(-1);
    m_hidden.clear();
    // The memos of the folder are read afresh by its next search.
    m_filter.clear();
    m_search.clear();
    emit calendarDateChanged(m_clock.today());
    m_memo.DNOW.clear();
    emit previewCleared();
    m_tag = personal ? PersonalFolder : SharedFolder;
    m_folder = personal ? m_personal : m_shared;
    emit folderShown(personal);
    emit captionChanged(m_folder);
    m_reader.update();
    m_memo.tag = DateMemo;
    setHint(kDateHint);
    FDCHECK(m_folder);
}

void WorksContext::listClicked(int row, const QString& pane)
{
    select(row);
    if (row < 0)
        return;
    m_hidden.clear();
    const QString item = selectedItem();
    const QString SF = MemoPaths::workPath(m_folder, item);
    proposeCaptureName(item);
    m_memo.tag = WorkMemo;
    setHint(kWorkHint);
    m_rflg = false;
    m_memo.MNOW = MemoPaths::workMemoName(item);
    const QString F = MemoPaths::workMemo(m_folder, item);
    // Moving by keys: the pane may still hold an edited memo of another file.
    if (!m_memo.BKF.isEmpty() && m_memo.BKF != F && !m_locked &&
        saveIfEdited(m_files, m_memo, m_memo.BKF, pane))
        noteSaved(m_memo.BKF);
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
    emit previewRequested(SF);
}

void WorksContext::listPressed(int row, bool rightButton, const QString& pane)
{
    select(row);
    if (row < 0)
        return;
    m_hidden.clear();
    proposeCaptureName(selectedItem());
    TSAVE(pane);
    if (rightButton) {
        select(-1);
        m_rflg = true;
        setHint(kDateHint);
        m_memo.tag = DateMemo;
    } else {
        m_rflg = false;
        setHint(kWorkHint);
        m_memo.tag = WorkMemo;
    }
    FDCHECK(m_folder);
}

void WorksContext::listReleased()
{
    if (m_rflg)
        m_reader.update();
}

void WorksContext::calendarClicked(const QDate& day, const QString& pane)
{
    TSAVE(pane);
    setHint(kDateHint);
    emit previewCleared();
    select(-1);
    m_hidden.clear();
    m_memo.DNOW = m_paths.dateMemoName(day);
    const QString F = m_folder + m_memo.DNOW;
    emit previewRequested(F);
    try {
        loadMemoDetecting(F);
    } catch (const platform::FileError&) {
        m_memo.BKF = F;
        m_memo.tag = DateMemo;
        throw;
    }
    m_memo.BKF = F;
    m_memo.tag = DateMemo;
}

QString WorksContext::workToOpen(int row)
{
    select(row);
    if (m_selected < 0)
        return {};
    proposeCaptureName(selectedItem());
    return MemoPaths::workPath(m_folder, selectedItem());
}

QString WorksContext::workOpenedFromList(int row)
{
    const QString work = workToOpen(row);
    if (!work.isEmpty())
        m_memo.tag = WorkMemo;
    return work;
}

} // namespace gallerio
