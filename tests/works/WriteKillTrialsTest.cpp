// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "tests/works/WriteTrialsSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>
#include <vector>

using namespace writetrials;

namespace
{

// Runs each kind of write in a separate process, kills it at a chosen step or a random moment, and
// checks what is left on disk. A Trial owns one prepared folder and starts the helper process on
// it. The fixture first lets whole runs finish to collect the allowed contents, then compares
// every killed trial with them, after the clean-up of the next start. The step names here must
// match the helper's spelling, or no kill would happen.
const char* const kSteps[] = {"Opened", "Chunk", "Synced", "Linked", "Placed"};

// exitCode says something only when killed is false; a process ended by a signal has no exit code
// of its own.
struct Outcome {
    bool killed = false;
    int exitCode = 0;
    QString errors;
};

// A trial folder: the work folder the write goes to, and a home of its own for the trash.
class Trial
{
public:
    Trial(Operation op, const QString& root)
        : m_op(op), m_work(root + "/work"), m_home(root + "/home")
    {
        setUpOld(op, m_work);
        QDir().mkpath(m_home);
    }
    const QString& work() const { return m_work; }

    // Returns without waiting, and the caller owns the process. That lets one test kill it midway
    // while run() waits for its end.
    QProcess* start(const QStringList& arguments)
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home);
        // Set as well as HOME, because an inherited XDG_DATA_HOME would win over the default below
        // HOME and send the trash outside the trial.
        env.insert("XDG_DATA_HOME", m_home + "/.local/share");
        process->setProcessEnvironment(env);
        process->start(WRITE_TRIAL_PATH, QStringList{nameOf(m_op), m_work} + arguments);
        return process;
    }

    Outcome run(const QStringList& arguments)
    {
        std::unique_ptr<QProcess> process(start(arguments));
        process->waitForFinished(60000);
        return {process->exitStatus() == QProcess::CrashExit, process->exitCode(),
                QString::fromLocal8Bit(process->readAllStandardError())};
    }

    // What the next start does.
    int nextStart() const
    {
        platform::FileSystem files;
        int removed = 0;
        for (const QString& folder : writtenFolders(m_op, m_work))
            removed += files.removeLeftovers(folder);
        return removed;
    }

private:
    Operation m_op;
    QString m_work;
    QString m_home;
};

class WriteKillTrials : public ::testing::TestWithParam<Operation>
{
protected:
    QTemporaryDir tmp;
    int trials = 0;

    QString fresh() { return tmp.path() + QStringLiteral("/t%1").arg(++trials); }

    // The contents a write may leave: the old files, after one round, after two rounds.
    std::vector<QMap<QString, QByteArray>> allowedStates()
    {
        std::vector<QMap<QString, QByteArray>> states;
        // Round 0 starts no process and records the old files. The helper alternates two contents
        // by odd and even rounds, so rounds 1 and 2 cover what a longer loop can write.
        for (int rounds = 0; rounds <= 2; ++rounds) {
            Trial trial(GetParam(), fresh());
            if (rounds > 0) {
                const Outcome done = trial.run({"none", QString::number(rounds)});
                EXPECT_FALSE(done.killed);
                EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
            }
            states.push_back(snapshot(trial.work()));
        }
        return states;
    }

    // Every file is one of the allowed states' (or absent where a state lacks it, and for the
    // library whose old files the rebuild deletes first); nothing else is there.
    void expectOldOrNew(const QMap<QString, QByteArray>& after,
                        const std::vector<QMap<QString, QByteArray>>& states,
                        const std::string& trial)
    {
        QSet<QString> names;
        for (const auto& state : states)
            for (auto it = state.cbegin(); it != state.cend(); ++it)
                names.insert(it.key());
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            EXPECT_TRUE(names.contains(it.key())) << trial << ": stray " << it.key().toStdString();
            bool known = false;
            // The match is made file by file, not for the folder as a whole: a kill between two
            // files of a copy may leave a.mwx new and b.mwx still old.
            for (const auto& state : states)
                known = known || (state.contains(it.key()) && state.value(it.key()) == it.value());
            EXPECT_TRUE(known || !names.contains(it.key()))
                << trial << ": " << it.key().toStdString() << " is partial (" << it.value().size()
                << " bytes)";
        }
        for (const QString& name : names) {
            if (after.contains(name))
                continue;
            // For example, the copy's c.mwx is not in dst at round 0, so it may be missing after a
            // kill; a.mwx is in all the states and may not.
            bool mayLack = GetParam() == Operation::Library;
            for (const auto& state : states)
                mayLack = mayLack || !state.contains(name);
            EXPECT_TRUE(mayLack) << trial << ": " << name.toStdString() << " is gone";
        }
    }
};

TEST_P(WriteKillTrials, AKillAtEveryStepLeavesOldOrNewAndTheNextStartClearsOurFiles)
{
    const auto states = allowedStates();
    int killed = 0;
    int leftovers = 0;
    for (const bool named : {false, true}) {
        for (const char* step : kSteps) {
            // Each pass kills one occurrence later. If a step is reached twice, #1 and #2 are
            // killed, #3 finishes normally and the loop moves on to the next step.
            for (int occurrence = 1; occurrence < 60; ++occurrence) {
                Trial trial(GetParam(), fresh());
                QStringList arguments{step, QString::number(occurrence)};
                // Makes the helper report that unnamed temporaries are unavailable, so the write
                // is also tried with temporary files that have names.
                if (named)
                    arguments << "named";
                const Outcome outcome = trial.run(arguments);
                const std::string name = std::string(named ? "named " : "unnamed ") + step + " #" +
                                         std::to_string(occurrence);
                if (!outcome.killed) {
                    // The step is not reached that often: the write finished whole.
                    EXPECT_EQ(outcome.exitCode, 0) << name << outcome.errors.toStdString();
                    break;
                }
                ++killed;
                // Must come before the snapshot, where a leftover temporary name would count as a
                // stray file.
                leftovers += trial.nextStart();
                expectOldOrNew(snapshot(trial.work()), states, name);
            }
        }
    }
    std::printf("[ trials ] %s: %d kills at write steps, %d leftover names removed by the next "
                "start\n",
                nameOf(GetParam()), killed, leftovers);
    // Without a lower bound the test would pass even if no step were ever reached, since each
    // inner loop would then stop at its first pass.
    EXPECT_GE(killed, 8);
}

TEST_P(WriteKillTrials, AKillAtARandomMomentLeavesOldOrNew)
{
    const auto states = allowedStates();
    constexpr int kTrials = 25;
    int killedWhileWriting = 0;
    for (int i = 0; i < kTrials; ++i) {
        Trial trial(GetParam(), fresh());
        std::unique_ptr<QProcess> process(trial.start({"loop"}));
        // The helper prints a line just before its first round, so the kill cannot fall in the
        // start-up of the process. The delay after it is under 60 ms.
        ASSERT_TRUE(process->waitForReadyRead(30000));
        QThread::usleep(QRandomGenerator::global()->bounded(60000));
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished(30000);
        killedWhileWriting += process->exitStatus() == QProcess::CrashExit;
        trial.nextStart();
        expectOldOrNew(snapshot(trial.work()), states, "random #" + std::to_string(i));
    }
    std::printf("[ trials ] %s: %d kills at random moments\n", nameOf(GetParam()),
                killedWhileWriting);
    // The loop ends by itself only on an error, with a normal exit that is not counted, so a
    // failing write shows up here as a shortfall.
    EXPECT_EQ(killedWhileWriting, kTrials);
}

// nameOf supplies both the test's name suffix and the helper's operation argument, so its strings
// must be unique and made of characters that gtest accepts in names.
INSTANTIATE_TEST_SUITE_P(Writes, WriteKillTrials,
                         ::testing::Values(Operation::Memo, Operation::Language, Operation::Capture,
                                           Operation::Copy, Operation::Library),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
