// SPDX-License-Identifier: MIT
// quillet-ccf find: the codes of every code file under some folders whose
// path and key name hold the words asked for, folded by what they decode
// to and ranked.
#pragma once

#include "ccf_command_line.h"
#include "ccf_output.h"

// Searches the --in folders, else those of $QUILLET_CODES, else
// $XDG_DATA_HOME/quillet/codes (~/.local/share/quillet/codes). A signal
// matches when every word is in its file's path below the folder (at the
// start of one of its parts) or, together and in order, names its key (see
// ccf_keys.h). Writes "NAME<TAB>CCF" lines, or JSON objects, or with
// --first the best CCF line alone. Returns 0, or 1 when nothing matched
// (with a message naming the words and the files searched).
int run_find(const ToolOptions& options, Output* out, Output* err);
