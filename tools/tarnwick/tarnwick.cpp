// tarnwick: offers the newest version of the Hollin suite itself.
//
// Compares the installed suite's version (the manager version of
// products.dat, 0 without it) with the suite's entry in update.txt (the first
// "ho" of any case with id 0). When the listed version is newer it asks "Do
// you want to update Hollin?" and on Yes opens "<site>/ho/ho.exe" (a site in
// hollin.conf that is no web address is refused for the default). Missing
// files end it quietly; the command line is ignored; the exit code is always 0.
#include <cstdio>

#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_process.h"

int main() {
    CUpdateList updates;
    updates.Load();
    int suite = updates.FindSuite();
    if (suite < 0 || updates.records[suite].version < 0) return 0;
    int32_t newest = updates.records[suite].version;

    CProductCatalogue catalogue;
    catalogue.Load();
    if (catalogue.GetManagerVersion() < newest &&
        Sys_AskYesNo("Hollin Update System", "Do you want to update Hollin?")) {
        SHollinSettings settings;
        HollinLoadSuiteSettings(&settings);
        char address[kMaxText + 16];
        snprintf(address, sizeof(address), "%s/ho/ho.exe", settings.site);
        if (HollinIsWebAddress(address)) Sys_OpenAddress(address);
    }
    catalogue.Release();
    updates.Release();
    return 0;
}
