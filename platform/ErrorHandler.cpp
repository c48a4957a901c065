// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorHandler.h"

namespace platform
{

void ErrorHandler::report(const std::exception& error, QWidget* parent)
{
    // A FileError keeps its text as a QString, shown unchanged; other exceptions offer only the
    // bytes of what(), read as UTF-8.
    if (const auto* fileError = dynamic_cast<const FileError*>(&error))
        m_dialogs.error(parent, fileError->message());
    else
        m_dialogs.error(parent, QString::fromUtf8(error.what()));
}

} // namespace platform
