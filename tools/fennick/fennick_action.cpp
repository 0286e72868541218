// Fennick's command-line parsing and address choice; see fennick_action.h.
#include "tools/fennick/fennick_action.h"
#include "engine/base/printf_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue_file.h"
#include "catalogue/scramble.h"

// The decimal value of the argument that starts at text and runs to the next
// blank or the end.
static int32_t ArgumentValue(const char* text) {
    // At most kMaxText - 1 characters are copied, stopping at a blank or the end of the text, so a
    // longer argument is cut before it is converted.
    char argument[kMaxText];
    int n = 0;
    while (text[n] && text[n] != ' ' && n < kMaxText - 1) {
        argument[n] = text[n];
        ++n;
    }
    argument[n] = 0;
    return CatalogueDecimal(argument);
}

void FennickParseCommand(const char* line, SFennickCommand* command) {
    *command = SFennickCommand{};
    // Checking line[1] first matters because strchr would find the terminator of the letter string
    // when given 0. For anything other than '/' followed by m, d, o or u, in either case, action
    // stays zero.
    if (!line || line[0] != '/' || !line[1] || !strchr("mMdDoOuU", line[1])) return;
    // Setting bit 0x20 turns the uppercase letters M, D, O and U into m, d, o and u.
    command->action = char(line[1] | 0x20);  // lower case
    size_t length = strlen(line);
    // Up to three characters such as "/u " leave no room for an argument.
    if (length <= 3) return;

    // The argument is taken to start at offset 3, whatever character sits at offset 2. In "/m
    // 1234", first points at "1234".
    const char* first = line + 3;  // the separator is skipped by position
    command->productId = DescrambleId(ArgumentValue(first));
    // A descrambled value of -1 counts as no product.
    command->hasProduct = command->productId != -1;
    // Only 'u' reads a version. "/u 1 2", six characters long, is the shortest line that can hold
    // both arguments.
    if (!command->hasProduct || command->action != 'u' || length <= 5) return;

    // The second argument follows the blank that ends the first; without
    // that blank there is no version to compare with.
    const char* blank = strchr(first, ' ');
    if (!blank) return;
    command->version = DescrambleVersion(ArgumentValue(blank + 1));
    command->hasVersion = command->version != -1;
}

// Only the m and o cases below read the affiliate data.
bool FennickNeedsCatalogue(const SFennickCommand& command) {
    return command.action == 'm' || command.action == 'o';
}

// Only letters, digits, '-', '_' and '.' are allowed, and a leading '.' is refused. "atlas_2.1"
// passes, while ".x", "a/b" and "a b" do not.
bool FennickIsSafeToken(const char* token) {
    if (!token || !token[0] || token[0] == '.') return false;
    for (const char* p = token; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Returns the first record with the product id whose name and file both pass the check. An unsafe
// record is skipped, so a later safe one with the same id can still be chosen. Returns -1 when
// there is none.
int FennickFindRecord(const CUpdateList& updates, int32_t productId) {
    for (int i = 0; i < updates.count; ++i) {
        const SUpdateRecord& r = updates.records[i];
        if (r.productId == productId && FennickIsSafeToken(r.name) && FennickIsSafeToken(r.file))
            return i;
    }
    return -1;
}

// printf into address; an address that does not fit is not formed.
ZEPHRA_PRINTF(3, 4) static bool Format(char* address, int size,
                                                         const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length it needed. With size 1024 and 1030 characters needed, the
    // address is emptied, and the caller then opens nothing.
    int n = vsnprintf(address, size_t(size), format, args);
    va_end(args);
    if (n < 0 || n >= size) {
        address[0] = 0;
        return false;
    }
    return true;
}

EFennickOutcome FennickChoose(const SFennickCommand& command, const CUpdateList& updates,
                              const CProductCatalogue& catalogue, const SHollinSettings& settings,
                              char* address, int addressSize) {
    // With no room at all, not even the terminator is written.
    if (addressSize <= 0) return kFennickNothing;
    address[0] = 0;
    if (!command.hasProduct) return kFennickNothing;
    const int32_t product = command.productId;

    switch (command.action) {
    case 'm': {
        int index = FennickFindRecord(updates, product);
        if (index < 0) break;
        int32_t id = updates.records[index].productId;
        // %.4d pads with zeros, so id 42 gives "products.php?id=0042". A mode that matches no
        // branch leaves the address empty.
        if (!catalogue.GetAffiliateFlag() || catalogue.GetAffiliateMode() == kAffiliateProductPage) {
            Format(address, addressSize, "%s/products.php?id=%.4d", settings.site, id);
        } else if (catalogue.GetAffiliateMode() == kAffiliateStoreLink) {
            Format(address, addressSize,
                   "%s/softsell/visitor.cgi?affiliate=%d&action=site&vendor=%s&vreferrer=%s",
                   settings.store, catalogue.GetAffiliateId(), settings.vendor, settings.referrer);
        } else if (catalogue.GetAffiliateMode() == kAffiliateOwnAddress &&
                   HollinIsWebAddress(catalogue.GetAffiliateText())) {
            Format(address, addressSize, "%s", catalogue.GetAffiliateText());
        }
        break;
    }
    case 'd': {
        int index = FennickFindRecord(updates, product);
        if (index < 0) break;
        // For name "atlas" and file "2" this gives "<site>/try/atlas_2.exe".
        Format(address, addressSize, "%s/try/%s_%s.exe", settings.site,
               updates.records[index].name, updates.records[index].file);
        break;
    }
    // An order needs no update record; it uses the id from the command directly.
    case 'o':
        if (catalogue.GetAffiliateFlag())
            Format(address, addressSize, "%s/order.php?id=%.4d&type=1&affiliate=%d", settings.site,
                   product, catalogue.GetAffiliateId());
        else
            Format(address, addressSize, "%s/order.php?id=%.4d&type=1", settings.site, product);
        break;
    case 'u': {
        // Without a version there is nothing to compare with, so no "no updates" message is shown.
        if (!command.hasVersion) return kFennickNothing;
        int index = FennickFindRecord(updates, product);
        // Only a strictly newer version forms an address. An equal or older version, a missing
        // record, or an address too long for the buffer all lead to kFennickNoUpdates.
        if (index >= 0 && updates.records[index].version > command.version)
            Format(address, addressSize, "%s/update/%s_%s.exe", settings.site,
                   updates.records[index].name, updates.records[index].file);
        if (!address[0]) return kFennickNoUpdates;
        break;
    }
    default:
        break;
    }
    // Whatever went into it, only a web address is handed to the opener.
    if (!HollinIsWebAddress(address)) address[0] = 0;
    return address[0] ? kFennickOpen : kFennickNothing;
}
