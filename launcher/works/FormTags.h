// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace gallerio
{

// The numbers the main window's controls carry in their tags, under names. The numbers are the
// form's own and stay as they are.

// Memo2.Tag: what the memo pane edits. Any number from DateMemo on counts as the date memo.
enum MemoKind : int { WorkMemo = 1, DateMemo = 2 };

// ListBox1.Tag: the works folder the list shows; NoFolderShown until start-up shows one.
enum ShownFolder : int { NoFolderShown = 0, SharedFolder = 1, PersonalFolder = 2 };

} // namespace gallerio
