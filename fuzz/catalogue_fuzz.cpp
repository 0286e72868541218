// The catalogue readers on arbitrary bytes: the input is cut into the three
// database files, which are written into a scratch suite and loaded as the
// programs load them.
//
// Input layout: two bytes give the length of products.dat (little-endian),
// two more that of affiliate.dat; the rest is update.txt.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue_file.h"
#include "tools/fennick/fennick_action.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"

// Splits each fuzz input into products.dat, affiliate.dat and update.txt in a scratch data folder,
// then loads them through CProductCatalogue and CUpdateList and checks text lengths and lookups.
// It then parses the same bytes as settings and runs FennickChoose over the first update records
// for each action. The folder is made on the first input, exported as XDG_DATA_HOME before any
// loader runs, and removed at exit. Every input overwrites all three files.
static std::string g_folder;

static void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = g_folder + "/Hollin/DataBase/" + name;
    // "wb" truncates, so an empty part leaves a zero-length file rather than the previous input's
    // bytes.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

static void RemoveFolder() {
    // Only the three files WriteFile makes are removed, since rmdir fails on a folder that still
    // holds anything.
    for (const char* name : {"products.dat", "affiliate.dat", "update.txt"})
        unlink((g_folder + "/Hollin/DataBase/" + name).c_str());
    rmdir((g_folder + "/Hollin/DataBase").c_str());
    rmdir((g_folder + "/Hollin").c_str());
    rmdir(g_folder.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_folder.empty()) {
        char pattern[] = "/tmp/catalogue-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        g_folder = pattern;
        mkdir((g_folder + "/Hollin").c_str(), 0755);
        mkdir((g_folder + "/Hollin/DataBase").c_str(), 0755);
        setenv("XDG_DATA_HOME", g_folder.c_str(), 1);
        atexit(RemoveFolder);
    }
    if (size < 4) return 0;
    // Little-endian: bytes 0x10 0x01 give 0x110 = 272.
    size_t productsSize = data[0] | size_t(data[1]) << 8;
    size_t affiliateSize = data[2] | size_t(data[3]) << 8;
    data += 4;
    size -= 4;
    // With 100 bytes left and sizes 272 and 50, products gets 100, affiliate 0 and update.txt is
    // empty; clamping in this order keeps the three sizes summing to size without underflow.
    if (productsSize > size) productsSize = size;
    if (affiliateSize > size - productsSize) affiliateSize = size - productsSize;
    WriteFile("products.dat", data, productsSize);
    WriteFile("affiliate.dat", data + productsSize, affiliateSize);
    WriteFile("update.txt", data + productsSize + affiliateSize, size - productsSize - affiliateSize);

    CProductCatalogue catalogue;
    catalogue.Load();
    for (int i = 0; i < catalogue.GetRecordCount(); ++i) {
        if (strlen(catalogue.GetName(i)) >= kMaxText || strlen(catalogue.GetText(i)) >= kMaxText) abort();
        // A lookup by a record's own name and kind must land on that record or an earlier
        // duplicate.
        if (catalogue.Find(catalogue.GetName(i), catalogue.GetKind(i)) > i) abort();
    }
    if (strlen(catalogue.GetAffiliateText()) >= kMaxText) abort();
    HollinIsWebAddress(catalogue.GetAffiliateText());

    CUpdateList updates;
    updates.Load();
    // The count is bounded before it is used to index records.
    if (updates.count < 0 || updates.count > CUpdateList::kMaxRecords) abort();
    for (int i = 0; i < updates.count; ++i) {
        if (strlen(updates.records[i].name) >= kMaxText || strlen(updates.records[i].file) >= kMaxText)
            abort();
    }
    updates.FindSuite();

    // The same bytes as a settings file.
    SHollinSettings settings;
    // data already skips the four length bytes, so the parser sees all three files' bytes run
    // together.
    HollinParseSettings(reinterpret_cast<const char*>(data), int(size), &settings);

    // Every address Fennick could form from these files.
    SFennickCommand command{};
    command.hasProduct = true;
    command.hasVersion = true;
    for (char action : {'m', 'd', 'o', 'u'}) {
        command.action = action;
        // At most four records per action, so each input makes at most 16 calls.
        for (int i = 0; i < updates.count && i < 4; ++i) {
            command.productId = updates.records[i].productId;
            command.version = updates.records[i].version - 1;
            char address[1024];
            FennickChoose(command, updates, catalogue, settings, address, int(sizeof(address)));
            if (strlen(address) >= sizeof(address)) abort();
        }
    }
    return 0;
}
