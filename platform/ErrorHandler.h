// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"
#include "platform/FileError.h"

#include <exception>
#include <utility>

class QWidget;

namespace platform
{

// The application's default error handler: an error that escapes a handler is shown in a
// message box titled "エラー", and only the handler that raised it ends.
class ErrorHandler
{
public:
    explicit ErrorHandler(Dialogs& dialogs) : m_dialogs(dialogs) {}

    void report(const std::exception& error, QWidget* parent = nullptr);

    // Runs body; returns false when an error escaped it (and was reported).
    template <typename Body> bool guard(Body&& body, QWidget* parent = nullptr)
    {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const std::exception& e) {
            report(e, parent);
            return false;
        }
    }

private:
    Dialogs& m_dialogs;
};

} // namespace platform
