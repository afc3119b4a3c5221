// The banner, the usage text and the licence.
#pragma once

#include <iosfwd>

void printUsage(std::ostream &out, bool full);
void printLogo(const char *prefix);
// Writes the whole licence.
void printLicence();
