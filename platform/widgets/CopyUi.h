// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace platform
{

enum class ReplaceAnswer { Replace, ReplaceAll, Skip, Cancel };

// The copy engine's questions and progress, behind an interface so that tests script them.
class CopyUi
{
public:
    virtual ~CopyUi() = default;
    // A file of that name, with other bytes, exists in the destination folder already;
    // folderName is that folder's own name (【わたしのLOGO】), not its path.
    virtual ReplaceAnswer askReplace(QWidget* owner, const QString& name,
                                     const QString& folderName) = 0;
    // Progress of one copy request; step returns false when the user cancelled.
    virtual void beginProgress(QWidget* owner, int total) = 0;
    virtual bool step(int done, const QString& name) = 0;
    virtual void endProgress() = 0;
    // Between the pieces of one file: the window stays alive; false when the user cancelled.
    virtual bool progress(qint64 /*done*/, qint64 /*total*/) { return true; }
    // Around a message of the copy: the progress keeps out of its way while it is open.
    virtual void holdProgress() {}
    virtual void releaseProgress() {}
};

// Japanese question box and a progress window that shows only when a copy takes a while. The
// window never covers a question or a message: it is hidden while one is open, and its 0.8 s
// count starts again from the answer. Its キャンセル is seen between the pieces of a file.
class QtCopyUi : public CopyUi
{
public:
    // How long a copy runs before the window shows.
    static constexpr int kShowAfterMs = 800;

    QtCopyUi();
    ~QtCopyUi() override;
    ReplaceAnswer askReplace(QWidget* owner, const QString& name,
                             const QString& folderName) override;

    // The question, in a form that breaks its lines only at the blanks between words; what
    // names what would take the old file's place.
    static QString replaceQuestion(const QString& name, const QString& folderName,
                                   const QString& what = QStringLiteral("コピーする ファイル"));
    // The same question about one file, answered おきかえる (true) or おきかえない; the default
    // keeps the old file.
    static bool askReplaceOne(QWidget* owner, const QString& name, const QString& folderName,
                              const QString& what);
    void beginProgress(QWidget* owner, int total) override;
    bool step(int done, const QString& name) override;
    void endProgress() override;
    bool progress(qint64 done, qint64 total) override;
    void holdProgress() override;
    void releaseProgress() override;

    // The progress window while one exists (tests find its button).
    QDialog* window() const { return m_window.get(); }

private:
    void update();

    QPointer<QWidget> m_owner;
    std::unique_ptr<QDialog> m_window;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QElapsedTimer m_shown;   // since the copy began or the last answer
    QElapsedTimer m_painted; // since the window last took its events
    int m_total = 0;
    int m_done = 0;
    int m_fraction = 0; // of the current file, in thousandths
    QString m_name;
    int m_held = 0;
    bool m_cancelled = false;
    bool m_active = false;
};

} // namespace platform
