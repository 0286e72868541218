#pragma once
// Fennick's command line and the choice of what it opens.
//
// The command line is "/" and an action letter (m, d, o or u in either case),
// one separator character, the first argument from the fourth character up to
// a blank or the end, and for updates a blank and the second argument. Both
// arguments are scrambled numbers (catalogue/scramble.h).
//
// Addresses built from update.txt use its name and file tokens only when both
// are made of letters, digits, '-', '_' and '.' and do not begin with '.'; a
// record with any other token counts as absent. Every address, the
// affiliate's own included, is opened only when it is a web address
// (HollinIsWebAddress: "http://" or "https://", no control characters or
// white space).

#include <cstdint>

#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"

struct SFennickCommand {
    char    action;      // 'm', 'd', 'o' or 'u'; 0 when the line is no command
    bool    hasProduct;  // a first argument that did not descramble to -1
    int32_t productId;
    bool    hasVersion;  // update only: a second argument that did not descramble to -1
    int32_t version;
};

// Fills command from a command line (the program's arguments joined by single
// spaces). Never reads past the line's terminator.
void FennickParseCommand(const char* line, SFennickCommand* command);

enum EFennickOutcome {
    kFennickNothing = 0,  // open nothing
    kFennickOpen,         // open the address
    kFennickNoUpdates,    // show "No updates for this product!"
};

// Decides what a parsed command with a product opens. updates is the loaded
// update list; catalogue the loaded catalogue (products and affiliate), used
// by the information and order actions. address receives the address (empty
// unless the outcome is kFennickOpen); an address that does not fit is not
// formed.
EFennickOutcome FennickChoose(const SFennickCommand& command, const CUpdateList& updates,
                              const CProductCatalogue& catalogue, const SHollinSettings& settings,
                              char* address, int addressSize);

// Whether the action needs the catalogue (information and order).
bool FennickNeedsCatalogue(const SFennickCommand& command);

bool FennickIsSafeToken(const char* token);
// The first record with this id whose tokens are safe; -1 if none.
int FennickFindRecord(const CUpdateList& updates, int32_t productId);

constexpr const char* kFennickNoUpdatesText = "No updates for this product!";
constexpr const char* kFennickNoUpdatesCaption = "Brinmoor Update System";
