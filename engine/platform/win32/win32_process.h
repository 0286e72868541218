#pragma once
// The command line of a started program (private to the Win32 backend, and
// checked by the tests): the program and its arguments, each quoted so that
// the C runtime's parser gives back exactly the arguments handed over. False
// (line empty) when it does not fit in size.
bool Win32_CommandLine(const char* program, const char* const* args, char* line, int size);
// Appends one quoted argument at *used; false when it does not fit.
bool Win32_QuoteArgument(const char* argument, char* line, int size, int* used);
