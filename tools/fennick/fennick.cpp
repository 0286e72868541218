// fennick: opens a Hollin product's information, demo, order or update page.
//
// Started as "fennick /<letter> <scrambled id> [<scrambled version>]"; the
// arguments are joined by single spaces into one command line. After a valid
// action letter it starts the suite's database refresher Quillon (hidden, not
// awaited, ignored when missing), reads the database and hands at most one
// address to the desktop's opener. The only report is the "No updates for
// this product!" message. The exit code is always 0.
#include <cstdio>
#include <cstring>

#include "tools/fennick/fennick_action.h"
#include "catalogue/hollin_paths.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_process.h"

int main(int argc, char** argv) {
    char line[4096];
    size_t used = 0;
    line[0] = 0;
    for (int i = 1; i < argc; ++i) {
        int n = snprintf(line + used, sizeof(line) - used, i > 1 ? " %s" : "%s", argv[i]);
        if (n < 0 || size_t(n) >= sizeof(line) - used) break;  // the rest does not fit
        used += size_t(n);
    }

    SFennickCommand command;
    FennickParseCommand(line, &command);
    if (!command.action) return 0;

    char suite[kMaxText];
    char quillon[kMaxText];
    if (Hollin_GetSuiteFolder(suite, kMaxText) && Hollin_JoinPath(quillon, kMaxText, suite, "quillon"))
        Sys_StartProgram(quillon, nullptr, true);
    if (!command.hasProduct) return 0;

    SHollinSettings settings;
    HollinLoadSuiteSettings(&settings);

    CUpdateList updates;
    updates.Load();
    CProductCatalogue catalogue;
    if (FennickNeedsCatalogue(command)) catalogue.Load();

    char address[1024];
    switch (FennickChoose(command, updates, catalogue, settings, address, int(sizeof(address)))) {
    case kFennickOpen:
        Sys_OpenAddress(address);
        break;
    case kFennickNoUpdates:
        Sys_MessageBox(kFennickNoUpdatesCaption, kFennickNoUpdatesText, SysBoxIcon::Information);
        break;
    case kFennickNothing:
        break;
    }
    updates.Release();
    catalogue.Release();
    return 0;
}
