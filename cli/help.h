// What --help and --version print on standard output.
#pragma once

#include <string>

// The usage, the options, a line per kind from the table of kinds, and one
// example per common job.
std::string HelpText();

// "poiconv 1.0.0"
std::string VersionText();
