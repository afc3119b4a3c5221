// The lexer of the program language. It reads from one input at a time: a file, set by
// scanFile before each file, or a string of generated program text.
#pragma once

#include <cstdio>

int yylex();
// Starts reading the file from its beginning, in the normal state.
void scanFile(FILE *input);
// Reads a copy of text until endScanString, which is given the result and goes back to
// the input that was being read before.
void *scanString(const char *text);
void endScanString(void *scan);
