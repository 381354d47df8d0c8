// The conversions for scripts: rows on standard output, a refused entry's line on standard error,
// the records in RESULTS.TXT when asked; no terminal is touched.
#pragma once

#include "main/command_line.hpp"

namespace zandrel {

// Converts the command line's entries or the batch's lines and gives the exit status: 0, or 1
// when an entry was refused, the input could not be read, a record was not written or standard
// output refused the rows.
int run_conversions(const ScriptRequest& request);

// Decodes the raw MIDI bytes of --decode's input into a row for each value and gives the exit
// status: 0, or 1 when a word of hex text was refused or the input could not be read.
int run_decode(const ScriptRequest& request);

}  // namespace zandrel
