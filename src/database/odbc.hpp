// #import and #export over ODBC: imports turn the rows of queries into facts before the
// program is rewritten; exports write the atoms of the first answer set into tables.
#pragma once

#include "program/directives.hpp"

class INTERPRET;
class GINTERPRET;
class VATOMSET;

// Runs every import in order. False, after the messages, when one failed: the run must end.
bool odbcImport();

// Runs every export in order; a failing directive reports and the next one runs. The atoms
// exported are those printed: facts (when printed), then interpret and ginterpret.
void odbcExport(const VATOMSET *facts, const INTERPRET *interpret, const GINTERPRET *ginterpret);

// True once an export failed with atoms left unwritten: the run must not report success.
bool odbcExportFailed();
