#pragma once

#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace platform
{

enum class ReplaceAnswer { Replace, ReplaceAll, Skip, Cancel };

// The copy engine's questions and progress, behind an interface so that tests script them.
class CopyUi
{
public:
    virtual ~CopyUi() = default;
    // A file of that name exists in the destination folder already.
    virtual ReplaceAnswer askReplace(QWidget* owner, const QString& name,
                                     const QString& destinationFolder) = 0;
    // Progress of one copy request; step returns false when the user cancelled.
    virtual void beginProgress(QWidget* owner, int total) = 0;
    virtual bool step(int done, const QString& name) = 0;
    virtual void endProgress() = 0;
};

// Japanese question box and a progress dialog that shows only when a copy takes a while.
class QtCopyUi : public CopyUi
{
public:
    QtCopyUi();
    ~QtCopyUi() override;
    ReplaceAnswer askReplace(QWidget* owner, const QString& name,
                             const QString& destinationFolder) override;
    void beginProgress(QWidget* owner, int total) override;
    bool step(int done, const QString& name) override;
    void endProgress() override;

private:
    std::unique_ptr<QProgressDialog> m_progress;
};

} // namespace platform
