#pragma once
// The screensaver program as a function, so the entry point stays a thin
// wrapper. Returns the process's exit code.
int LumeriaMain(int argc, const char* const* argv, const char* xscreensaverWindow);

// The product's own record, read once at start and kept for the whole run:
// the settings dialogs pass the id and the version on to the product action
// program.
struct SProductInfo {
    int  productId;
    int  productVersion;
    char installFolder[256];
};
