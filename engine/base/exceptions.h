#pragma once
// Exception records shared by the engine and the catalogue: each carries one
// message of at most 255 characters. A fatal error ends the run (only the
// application's run block catches it); the two file errors end one read.

#include "engine/base/types.h"

struct SFatalErrorExceptionStruct {
    char message[kMaxText];
};
struct SFileErrorExceptionStruct {
    char message[kMaxText];
};
// Thrown between the loading steps of a start-up when a request to end the
// program (a termination signal) is waiting: the application's run block
// catches it and ends the run in order, as after its last frame.
struct SStartAbandonedStruct {
    int signalNumber;
};
// Thrown by the product catalogue's file reader.
struct SFileErrorExceptionStruct_PM {
    char message[kMaxText];
};
