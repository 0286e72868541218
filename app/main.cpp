// Lumeria's entry point: the program is LumeriaMain, which finds the product's
// record, loads the settings, picks the run mode and runs the garden.
#include <cstdlib>

#include "app/lumeria.h"

int main(int argc, char** argv) {
    return LumeriaMain(argc - 1, const_cast<const char* const*>(argv + 1), getenv("XSCREENSAVER_WINDOW"));
}
