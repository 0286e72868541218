// hollin-catalogue: the suite installer's writer of the Hollin database.
//
// Writes products.dat, affiliate.dat and update.txt in "<system>/Hollin/
// DataBase" (<system> is --system DIR, else $XDG_DATA_HOME, else
// ~/.local/share), the settings file "<system>/Hollin/hollin.conf", and
// installs the companion programs into "<system>/Hollin". Files are written
// to a temporary name and renamed into place, so a reader never sees half a
// file. Bad input ends the program with a message on standard error and exit
// code 1 (2 for a usage error) and leaves the files as they were; an existing
// products.dat or affiliate.dat that is damaged is never overwritten.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue_file.h"
#include "catalogue/hollin_paths.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"
#include "catalogue/scramble.h"
#include "engine/base/printf_format.h"
#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_process.h"

// Printed to standard error, with exit code 2, when there is no command, when the command is not
// in kCommands in main, or when its argument count falls outside that table's range; the argument
// lists here must match that table.
static const char kUsage[] =
    "usage: hollin-catalogue [--system DIR] COMMAND [ARGUMENTS]\n"
    "  add-product KIND ID VERSION NAME FOLDER  add a product, or replace the one of that\n"
    "                                           name (any case) and kind\n"
    "  remove-product KIND NAME                 remove the product of that name (any case)\n"
    "                                           and kind; nothing to remove is no error\n"
    "  set-manager-version VERSION              the installed suite's version\n"
    "  set-affiliate FLAG ID MODE [ADDRESS]     affiliate.dat (modes: 0 store link,\n"
    "                                           1 product page, 2 ADDRESS)\n"
    "  add-update NAME ID VERSION FILE          append a line to update.txt\n"
    "  list                                     print the database\n"
    "  set NAME VALUE                           a setting of hollin.conf: site, store,\n"
    "                                           vendor or referrer\n"
    "  scramble-id N, scramble-version N        the scrambled number handed to fennick\n"
    "  install-tools DIR                        copy DIR/fennick and DIR/tarnwick into the\n"
    "                                           suite's folder\n";

// Prefixes the program's name and ends the line, and always returns 1, so a command can end with
// "return Fail(...)" and hand back its exit code in the same step.
ZEPHRA_PRINTF(1, 2) static int Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "hollin-catalogue: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    return 1;
}

// A whole argument as a 32-bit decimal integer.
static bool ParseNumber(const char* text, int32_t* value) {
    // An empty text is refused here because strtoll would return 0 for it and leave end on the
    // terminator, which the checks below would accept.
    if (!text || !text[0]) return false;
    // Cleared so that only an ERANGE set by this strtoll call, not a value left over from an
    // earlier call, refuses the number.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    // A nonzero *end means trailing characters, so "12x" and "12 " are refused. The range test
    // catches values that fit a long long but not 32 bits: "3000000000" is refused. Leading blanks
    // and a sign are taken by strtoll, so " +7" gives 7.
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

// Creates folder and its parents.
static bool MakeFolders(const char* folder) {
    // Copied into a writable buffer because the loop below cuts the path at each separator in
    // turn.
    char path[kMaxText];
    CopyText(path, folder);
    // Starting one character in keeps the leading '/' of an absolute path from giving an empty
    // prefix. For "/a/b/c" the loop asks for "/a" and then "/a/b", and the last line asks for
    // "/a/b/c". It stops at the first prefix that Sys_CreateFolder refuses.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        if (!Sys_CreateFolder(path)) return false;
        *p = '/';
    }
    return Sys_CreateFolder(path);
}

// The suite folder holds hollin.conf and the companion programs, and the database folder holds
// products.dat, affiliate.dat and update.txt. main fills both before every command except
// scramble-id and scramble-version.
struct SFolders {
    char suite[kMaxText];
    char dataBase[kMaxText];
};

// Both lookups must succeed. The && stops at the first failure, and main then reports that the
// system folder was not found.
static bool FindFolders(SFolders* folders) {
    return Hollin_GetSuiteFolder(folders->suite, kMaxText) &&
           Hollin_GetDataBaseFolder(folders->dataBase, kMaxText);
}

// Writes bytes to path through "<path>.tmp" and a rename.
static bool ReplaceFile(const char* path, const void* bytes, int32_t count, bool complement,
                        bool text) {
    // If the ".tmp" name does not fit the buffer, this returns before opening anything, so a
    // truncated name is never written or renamed.
    char temporary[kMaxText];
    if (snprintf(temporary, sizeof(temporary), "%s.tmp", path) >= int(sizeof(temporary)))
        return false;
    CCatalogueFile file;
    if (!file.Open(temporary, text ? CCatalogueFile::kModeWriteText : CCatalogueFile::kModeWriteBytes,
                   false))
        return false;
    // products.dat and affiliate.dat are written with the complement set, and update.txt without
    // it. ReadProducts sets it the same way when reading.
    file.SetComplement(complement);
    bool ok = file.Write(bytes, count);
    // The flush always runs, even after a failed Write, and its result is checked so that an error
    // still buffered in the stream stops the rename.
    ok = fflush(file.stream) == 0 && ok;
    file.Close();
    // The rename replaces the old file in one step. On any failure the temporary file is removed
    // and the file at path keeps its old contents.
    if (!ok || rename(temporary, path) != 0) {
        unlink(temporary);
        return false;
    }
    return true;
}

// The products file, read strictly: a file that is not exactly a header and
// its records is refused rather than rewritten.
struct SProductsFile {
    // The fields follow the file's layout: a 4-byte manager version, a 4-byte count, then count
    // records. Only the first count entries of records are meaningful.
    int32_t        managerVersion;
    int32_t        count;
    SProductRecord records[CProductCatalogue::kMaxRecords];
};

// A single buffer shared by add-product, remove-product and set-manager-version. Each of them
// refills it through ReadProducts before changing it.
static SProductsFile g_products;

// Returns 0 when the file was read, or when it does not exist, in which case the database is empty
// with version 0. Otherwise it returns Fail's 1, which callers pass on as the exit code.
static int ReadProducts(const char* path, SProductsFile* products) {
    products->managerVersion = 0;
    products->count = 0;
    // A missing file is no error, so the first add-product or set-manager-version creates the
    // file.
    if (access(path, F_OK) != 0) return 0;
    CCatalogueFile file;
    if (!file.Open(path, CCatalogueFile::kModeReadBytes, false))
        return Fail("cannot read %s", path);
    file.SetComplement(true);
    // The count must lie in 0 to kMaxRecords, and the file's size must be exactly 8 plus count
    // times the record size. For example, with 2 records a file that is one byte longer or shorter
    // counts as damaged and is left alone.
    if (!file.Read(&products->managerVersion, 4) || !file.Read(&products->count, 4) ||
        products->count < 0 || products->count > CProductCatalogue::kMaxRecords ||
        int64_t(file.size) != 8 + int64_t(products->count) * int64_t(sizeof(SProductRecord)) ||
        !file.Read(products->records, products->count * int32_t(sizeof(SProductRecord))))
        return Fail("%s is damaged; it was left unchanged", path);
    for (int i = 0; i < products->count; ++i) {
        // The last byte of each text field is forced to a terminator, so that comparing and
        // printing stay inside the field even when the file held none.
        products->records[i].name[kMaxText - 1] = 0;
        products->records[i].text[kMaxText - 1] = 0;
    }
    return 0;
}

static int WriteProducts(const SFolders& folders, const char* path, const SProductsFile& products) {
    // The folder is made first so that the temporary file can be opened in it. If that fails,
    // nothing has been written.
    if (!MakeFolders(folders.dataBase)) return Fail("cannot create %s", folders.dataBase);
    // Only the used records go out. For a count of 3 the file is 8 + 3 × sizeof(SProductRecord)
    // bytes, and the header integers are copied in the machine's own byte order, the same way
    // ReadProducts reads them.
    int32_t bytes = 8 + products.count * int32_t(sizeof(SProductRecord));
    static uint8_t block[8 + sizeof(products.records)];
    memcpy(block, &products.managerVersion, 4);
    memcpy(block + 4, &products.count, 4);
    memcpy(block + 8, products.records, size_t(bytes - 8));
    if (!ReplaceFile(path, block, bytes, true, false)) return Fail("cannot write %s", path);
    return 0;
}

// The text must be strictly shorter than kMaxText, leaving room for the terminator in a field of
// kMaxText bytes.
static bool FitsText(const char* text) { return strlen(text) < size_t(kMaxText); }

static int AddProduct(const SFolders& folders, char** args) {
    // The record starts zeroed, so the bytes after each text's terminator reach the file as zeros.
    SProductRecord record{};
    if (!ParseNumber(args[0], &record.kind) || !ParseNumber(args[1], &record.productId) ||
        !ParseNumber(args[2], &record.version))
        return Fail("KIND, ID and VERSION must be whole numbers");
    // NAME may not be empty, but FOLDER may be.
    if (!args[3][0] || !FitsText(args[3]) || !FitsText(args[4]))
        return Fail("NAME must be 1 to 255 characters and FOLDER at most 255");
    CopyText(record.name, args[3]);
    CopyText(record.text, args[4]);

    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.dataBase, "products.dat"))
        return Fail("the database folder's path is too long");
    if (ReadProducts(path, &g_products)) return 1;
    // The default slot appends. A record of the same kind whose name matches in any case is
    // replaced where it stands: with kind 1 "Atlas" present, adding kind 1 "ATLAS" replaces it,
    // while kind 2 "Atlas" is appended.
    int slot = g_products.count;
    for (int i = 0; i < g_products.count; ++i) {
        if (g_products.records[i].kind == record.kind &&
            SameTextNoCase(g_products.records[i].name, record.name)) {
            slot = i;
            break;
        }
    }
    // Only an append can hit the limit. Replacing a record still works in a full file, because the
    // slot is then below count.
    if (slot == CProductCatalogue::kMaxRecords) return Fail("products.dat is full (1024 records)");
    g_products.records[slot] = record;
    if (slot == g_products.count) ++g_products.count;
    return WriteProducts(folders, path, g_products);
}

static int RemoveProduct(const SFolders& folders, char** args) {
    int32_t kind;
    if (!ParseNumber(args[0], &kind)) return Fail("KIND must be a whole number");
    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.dataBase, "products.dat"))
        return Fail("the database folder's path is too long");
    // With no file there is nothing to remove, and the command succeeds without creating one.
    if (access(path, F_OK) != 0) return 0;
    if (ReadProducts(path, &g_products)) return 1;
    // Compacts in place and keeps the order, dropping every record that matches, duplicates
    // included.
    int kept = 0;
    for (int i = 0; i < g_products.count; ++i) {
        const SProductRecord& record = g_products.records[i];
        if (record.kind == kind && SameTextNoCase(record.name, args[1])) continue;
        g_products.records[kept++] = record;
    }
    // When nothing matched, the file is not rewritten.
    if (kept == g_products.count) return 0;
    g_products.count = kept;
    return WriteProducts(folders, path, g_products);
}

static int SetManagerVersion(const SFolders& folders, const char* text) {
    int32_t version;
    if (!ParseNumber(text, &version)) return Fail("VERSION must be a whole number");
    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.dataBase, "products.dat"))
        return Fail("the database folder's path is too long");
    if (ReadProducts(path, &g_products)) return 1;
    g_products.managerVersion = version;
    return WriteProducts(folders, path, g_products);
}

static int SetAffiliate(const SFolders& folders, char** args, int count) {
    int32_t flag, id, mode;
    // FLAG must fit in the single byte it occupies in the file.
    if (!ParseNumber(args[0], &flag) || !ParseNumber(args[1], &id) || !ParseNumber(args[2], &mode) ||
        flag < 0 || flag > 255)
        return Fail("FLAG (0 to 255), ID and MODE must be whole numbers");
    // ADDRESS is optional; without it the address bytes stay zero.
    const char* text = count > 3 ? args[3] : "";
    if (!FitsText(text)) return Fail("ADDRESS must be at most 255 characters");
    // The layout is byte 0 for the flag, bytes 1 to 4 for the id, bytes 5 to 8 for the mode, and
    // the address from byte 9 on. Everything else keeps the zero from the initializer.
    uint8_t block[CProductCatalogue::kAffiliateFileSize] = {};
    block[0] = uint8_t(flag);
    memcpy(block + 1, &id, 4);
    memcpy(block + 5, &mode, 4);
    // The address is copied without its terminator, and the bytes after it remain zero from the
    // initializer.
    memcpy(block + 9, text, strlen(text));
    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.dataBase, "affiliate.dat"))
        return Fail("the database folder's path is too long");
    // affiliate.dat is built whole from the arguments and replaces the old file, which is never
    // read.
    if (!MakeFolders(folders.dataBase)) return Fail("cannot create %s", folders.dataBase);
    if (!ReplaceFile(path, block, int32_t(sizeof(block)), true, false))
        return Fail("cannot write %s", path);
    return 0;
}

// A token that update.txt reads back as itself.
static bool IsToken(const char* text) {
    // update.txt separates fields by white space, so a word that is empty, too long, starts with
    // "//" or holds any white space would not be read back as that same word.
    if (!text[0] || !FitsText(text) || (text[0] == '/' && text[1] == '/')) return false;
    for (const char* p = text; *p; ++p)
        if (isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

static int AddUpdate(const SFolders& folders, char** args) {
    int32_t id, version;
    // The resulting line reads "NAME ID VERSION FILE", for example "atlas 12 3 setup".
    if (!IsToken(args[0]) || !IsToken(args[3]))
        return Fail("NAME and FILE must be single words of at most 255 characters, not starting with //");
    if (!ParseNumber(args[1], &id) || !ParseNumber(args[2], &version))
        return Fail("ID and VERSION must be whole numbers");
    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.dataBase, "update.txt"))
        return Fail("the database folder's path is too long");

    // The old text, then the new line (after a line feed if the old text
    // does not end with one).
    static char text[CCatalogueFile::kWholeFileLimit + 1024];
    int32_t length = 0;
    CCatalogueFile file;
    // If the file cannot be opened, for example because it does not exist, the text starts empty
    // and the new file holds just the new line.
    if (file.Open(path, CCatalogueFile::kModeRead, false)) {
        // With words of at most 255 characters, as the messages state, the new line is at most
        // 255+1+11+1+11+1+255+1 = 536 bytes. That fits in the 1024 bytes that the buffer holds
        // beyond the size limit.
        if (file.size > CCatalogueFile::kWholeFileLimit) return Fail("%s is too large", path);
        length = file.size;
        if (!file.Read(text, length)) return Fail("cannot read %s", path);
        file.Close();
        // The list is loaded separately only to count its records. The old text itself is carried
        // over byte for byte, so lines the list does not parse are kept.
        CUpdateList list;
        list.LoadFrom(path);
        if (list.count >= CUpdateList::kMaxRecords) return Fail("update.txt is full (1024 records)");
    }
    // A last line without a line feed gets one added, so the new line does not join it: "b 2 3 y"
    // followed by "atlas ..." become two lines.
    if (length > 0 && text[length - 1] != '\n') text[length++] = '\n';
    int n = snprintf(text + length, sizeof(text) - size_t(length), "%s %d %d %s\n", args[0], id,
                     version, args[3]);
    length += n;
    if (!MakeFolders(folders.dataBase)) return Fail("cannot create %s", folders.dataBase);
    // update.txt is written in text mode and without the complement.
    if (!ReplaceFile(path, text, length, false, true)) return Fail("cannot write %s", path);
    return 0;
}

// Prints whatever the loaders found and always returns 0, whatever the state of the files.
static int List(const SFolders& folders) {
    CProductCatalogue catalogue;
    catalogue.LoadFrom(folders.dataBase, true);
    printf("manager version %d\n", catalogue.GetManagerVersion());
    for (int i = 0; i < catalogue.GetRecordCount(); ++i)
        printf("product %d: kind %d, id %d, version %d, name \"%s\", folder \"%s\"\n", i,
               catalogue.GetKind(i), catalogue.GetProductId(i), catalogue.GetVersion(i),
               catalogue.GetName(i), catalogue.GetText(i));
    printf("affiliate: flag %d, id %d, mode %d, address \"%s\"\n", catalogue.affiliateFlag,
           catalogue.GetAffiliateId(), catalogue.GetAffiliateMode(), catalogue.GetAffiliateText());
    char path[kMaxText];
    CUpdateList updates;
    // The update list is loaded only when its path fits in the buffer.
    if (Hollin_JoinPath(path, kMaxText, folders.dataBase, "update.txt")) updates.LoadFrom(path);
    for (int i = 0; i < updates.count; ++i)
        printf("update %d: %s %d %d %s\n", i, updates.records[i].name, updates.records[i].productId,
               updates.records[i].version, updates.records[i].file);
    return 0;
}

static int SetSetting(const SFolders& folders, const char* name, const char* value) {
    SHollinSettings settings;
    char path[kMaxText];
    if (!Hollin_JoinPath(path, kMaxText, folders.suite, "hollin.conf"))
        return Fail("the suite folder's path is too long");
    // The existing settings are loaded first so that the other fields are written back unchanged.
    HollinLoadSettings(path, &settings);
    char* field = HollinSettingField(&settings, name);
    if (!field) return Fail("unknown setting %s (site, store, vendor or referrer)", name);
    if (!value[0] || !FitsText(value)) return Fail("the value must be 1 to 255 characters");
    // Spaces, control bytes and DEL are refused. Bytes of 0x80 and above are allowed, so UTF-8
    // text passes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p)
        if (*p <= ' ' || *p == 0x7f) return Fail("the value must hold no white space");
    CopyText(field, kMaxText, value);
    if (!MakeFolders(folders.suite)) return Fail("cannot create %s", folders.suite);
    // Has room for a path under kMaxText plus ".tmp".
    char temporary[kMaxText + 8];
    snprintf(temporary, sizeof(temporary), "%s.tmp", path);
    // Uses the same write-then-rename scheme as ReplaceFile, with HollinSaveSettings doing the
    // writing.
    if (!HollinSaveSettings(temporary, &settings) || rename(temporary, path) != 0) {
        unlink(temporary);
        return Fail("cannot write %s", path);
    }
    return 0;
}

static int InstallTool(const char* fromFolder, const char* toFolder, const char* name) {
    // The source folder may be any path, so its buffer is larger. The destination must fit in
    // kMaxText.
    char from[4096], to[kMaxText], temporary[kMaxText + 8];
    if (!Sys_JoinPath(fromFolder, name, from, int(sizeof(from))) ||
        !Hollin_JoinPath(to, kMaxText, toFolder, name))
        return Fail("path too long for %s", name);
    snprintf(temporary, sizeof(temporary), "%s.tmp", to);
    FILE* in = fopen(from, "rb");
    if (!in) return Fail("cannot read %s", from);
    FILE* out = fopen(temporary, "wb");
    if (!out) {
        fclose(in);
        return Fail("cannot write %s", temporary);
    }
    char buffer[65536];
    size_t n;
    bool ok = true;
    // Copies in 64 KiB blocks. A short write marks the copy as failed, but the loop still runs to
    // the end of the input.
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0)
        if (fwrite(buffer, 1, n, out) != n) ok = false;
    // ferror tells a read error apart from the end of the file. The result of fclose on the output
    // is checked because buffered data is written at close.
    ok = !ferror(in) && ok;
    fclose(in);
    ok = fclose(out) == 0 && ok;
    // Renamed into place, so a copy that is running keeps its old file.
    if (!ok || chmod(temporary, 0755) != 0 || rename(temporary, to) != 0) {
        unlink(temporary);
        return Fail("cannot install %s", to);
    }
    return 0;
}

static int InstallTools(const SFolders& folders, const char* binaries) {
    if (!MakeFolders(folders.suite)) return Fail("cannot create %s", folders.suite);
    // fennick is installed first. If it fails, tarnwick is not attempted; if tarnwick then fails,
    // the new fennick stays in place.
    if (InstallTool(binaries, folders.suite, "fennick")) return 1;
    return InstallTool(binaries, folders.suite, "tarnwick");
}

int main(int argc, char** argv) {
    int first = 1;
    // A relative DIR is resolved against the current folder, so the variable always holds an
    // absolute path. Setting XDG_DATA_HOME is how the later folder lookups find DIR.
    if (argc > 2 && strcmp(argv[1], "--system") == 0) {
        char folder[4096];
        if (argv[2][0] == '/') {
            CopyText(folder, argv[2]);
        } else {
            char here[4096];
            if (!Sys_GetCurrentFolder(here, int(sizeof(here))) ||
                !Sys_JoinPath(here, argv[2], folder, int(sizeof(folder))))
                return Fail("cannot resolve %s", argv[2]);
        }
        Sys_SetEnvironment("XDG_DATA_HOME", folder);
        // Skips "--system DIR". If no command follows, the test below prints the usage.
        first = 3;
    }
    if (argc <= first) {
        fputs(kUsage, stderr);
        return 2;
    }
    const char* command = argv[first];
    char** args = argv + first + 1;
    int count = argc - first - 1;

    struct SCommand {
        const char* name;
        int         minArgs, maxArgs;
    };
    // The minimum and maximum argument counts for each command; set-affiliate, for example, takes
    // 3 or 4.
    static const SCommand kCommands[] = {
        {"add-product", 5, 5}, {"remove-product", 2, 2}, {"set-manager-version", 1, 1}, {"set-affiliate", 3, 4},
        {"add-update", 4, 4},  {"list", 0, 0},                {"set", 2, 2},
        {"scramble-id", 1, 1}, {"scramble-version", 1, 1},    {"install-tools", 1, 1},
    };
    const SCommand* known = nullptr;
    for (const SCommand& c : kCommands)
        if (strcmp(c.name, command) == 0) known = &c;
    if (!known || count < known->minArgs || count > known->maxArgs) {
        fputs(kUsage, stderr);
        return 2;
    }

    // The scramble commands need no folders, so they are handled before FindFolders and work even
    // when no system folder can be found. command[9] is the letter after "scramble-": 'i' means
    // id, and anything else means version.
    if (strncmp(command, "scramble-", 9) == 0) {
        int32_t value;
        if (!ParseNumber(args[0], &value)) return Fail("N must be a whole number");
        printf("%d\n", command[9] == 'i' ? ScrambleId(value) : ScrambleVersion(value));
        return 0;
    }

    SFolders folders;
    if (!FindFolders(&folders))
        return Fail("cannot find the system folder (set --system, XDG_DATA_HOME or HOME)");
    if (strcmp(command, "add-product") == 0) return AddProduct(folders, args);
    if (strcmp(command, "remove-product") == 0) return RemoveProduct(folders, args);
    if (strcmp(command, "set-manager-version") == 0) return SetManagerVersion(folders, args[0]);
    if (strcmp(command, "set-affiliate") == 0) return SetAffiliate(folders, args, count);
    if (strcmp(command, "add-update") == 0) return AddUpdate(folders, args);
    if (strcmp(command, "list") == 0) return List(folders);
    if (strcmp(command, "set") == 0) return SetSetting(folders, args[0], args[1]);
    // Only install-tools is left among the known commands.
    return InstallTools(folders, args[0]);
}
