// The printer: a byte sink chosen on the command line. The default is the
// file korvil.prn in the start-up directory (appended to); a spec beginning
// with '|' pipes the bytes to that command; any other spec is a file or
// device path. Program code sends bytes here; print/ builds them.
#pragma once

#include <string>

// Chooses the sink; an empty spec selects the default file. Takes effect at
// the next open (the current sink is closed).
void plat_prn_set_sink(const std::string& spec);
