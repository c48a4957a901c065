// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/CopyUi.h"

#include <QStringList>
#include <deque>

namespace testing_support
{

// The copy's questions answered as scripted, its progress counted and cancelled on cue.
class ScriptedCopyUi : public platform::CopyUi
{
public:
    explicit ScriptedCopyUi(platform::ReplaceAnswer otherwise = platform::ReplaceAnswer::Skip)
        : otherwise(otherwise)
    {
    }

    std::deque<platform::ReplaceAnswer> answers; // given in turn, then otherwise
    platform::ReplaceAnswer otherwise;
    QStringList asked;
    QStringList folders; // the folder named in each question
    int cancelAtStep = -1;
    int begun = 0;
    int ended = 0;
    int pieces = 0;
    int cancelAtPiece = -1;
    int held = 0;

    platform::ReplaceAnswer askReplace(QWidget*, const QString& name,
                                       const QString& folder) override
    {
        asked << name;
        folders << folder;
        if (answers.empty())
            return otherwise;
        const platform::ReplaceAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void beginProgress(QWidget*, int) override { ++begun; }
    bool step(int done, const QString&) override { return done != cancelAtStep; }
    void endProgress() override { ++ended; }
    bool progress(qint64, qint64) override { return ++pieces != cancelAtPiece; }
    void holdProgress() override { ++held; }
    void releaseProgress() override { --held; }
};

} // namespace testing_support
