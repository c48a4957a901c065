// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageConversion.h"

#include "converter/PageSaver.h"
#include "converter/PageStream.h"
#include "platform/FileError.h"
#include "platform/FileStamp.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodio
{

namespace
{

// A big page in pieces, or nothing when it needs the whole-page road.
std::optional<PageConversion::Outcome> runLarge(const QString& path, PageSaver* saver)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < PageStream::kLargePage)
        return std::nullopt;
    const PageReader::Stamp stamp = platform::stampOf(path);
    std::optional<RewritePlan> plan = PageStream::plan(fd, st.st_size);
    if (!plan)
        return std::nullopt;
    PageConversion::Outcome outcome;
    outcome.plan = std::move(*plan);
    if (!outcome.plan.rewrites() || !saver)
        return outcome;
    bool notCp932 = false;
    const PageSaver::Streamed streamed = saver->stageStream(path, stamp, [&](int out) {
        switch (PageStream::write(fd, st.st_size, outcome.plan, out)) {
        case PageStream::Outcome::Written:
            return true;
        case PageStream::Outcome::NotCp932:
            notCp932 = true;
            errno = 0;
            return false;
        case PageStream::Outcome::Failed:
            if (errno == 0)
                errno = EIO;
            return false;
        }
        return false;
    });
    switch (streamed) {
    case PageSaver::Streamed::Staged:
        // A change during the pieces shows at the end of the batch, which then keeps the page.
        return outcome;
    case PageSaver::Streamed::Abandoned:
        if (notCp932) {
            outcome.plan.branch = RewriteBranch::Unreadable;
            return outcome;
        }
        return std::nullopt;
    case PageSaver::Streamed::Refused:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

PageConversion::Outcome
PageConversion::run(const QString& path, PageSaver* saver,
                    const std::function<void(const PageReader::Stamp&, const QByteArray&)>& save)
{
    if (std::optional<Outcome> large = runLarge(path, saver))
        return std::move(*large);
    const PageReader::Page page = PageReader::read(path);
    Outcome outcome;
    if (!page.steady) {
        outcome.changing = true;
        return outcome;
    }
    outcome.plan = CharsetRewrite::convert(page.bytes);
    if (outcome.plan.rewrites() && save) {
        save(page.stamp, outcome.plan.saved);
        outcome.plan.saved.clear();
    }
    return outcome;
}

} // namespace recodio
