#pragma once
// The Hollin suite's database: installed products, the affiliate and the
// list of newest versions.
//
// CProductCatalogue reads products.dat (and, for the companion programs,
// affiliate.dat) from "<system>/Hollin/DataBase", the user's own, or from a
// shared DataBase folder of a system-wide install where the user's has none
// (hollin_paths.h). It owns one heap table of
// kMaxRecords product records, allocated by a load and freed by Release; a
// products.dat with more records keeps only the first kMaxRecords. Nothing is
// ever reported: a missing products.dat gives an empty catalogue (and
// affiliate.dat is then not read), a products.dat whose records are cut short
// keeps its manager version but no records, a missing affiliate.dat means no
// affiliate, and a short one keeps the fields it holds in full (flag, id,
// mode, text). The catalogue counts as loaded only when both files were read.
// Texts read from the files are always terminated.
//
// CUpdateList reads update.txt: records of four tokens (name, product id,
// version, file), at most kMaxRecords, in a heap table freed by Release.
//
// Both are read once, when a program needs them, and released before it ends.

#include <cstdint>

#include "engine/base/types.h"

// One record of products.dat, exactly as stored (528 bytes, little-endian).
struct SProductRecord {
    int32_t kind;             // Lumeria's own record has kind 0
    int32_t reserved;         // not read by this system
    int32_t productId;
    int32_t version;
    char    name[kMaxText];   // zero-terminated
    char    text[kMaxText];   // the folder the product is installed in
};
static_assert(sizeof(SProductRecord) == 528, "products.dat records are 528 bytes");

// The affiliate modes of affiliate.dat.
enum {
    kAffiliateStoreLink = 0,   // the online store's affiliate link
    kAffiliateProductPage = 1, // the product's own page
    kAffiliateOwnAddress = 2,  // the affiliate's own address in the text
};

class CProductCatalogue {
public:
    static constexpr int     kMaxRecords = 1024;
    static constexpr int32_t kAffiliateFileSize = 265;

    CProductCatalogue();
    ~CProductCatalogue();
    CProductCatalogue(const CProductCatalogue&) = delete;
    CProductCatalogue& operator=(const CProductCatalogue&) = delete;

    // products.dat, then affiliate.dat, from the suite's DataBase folder
    // (Fennick and Tarnwick): the user's when it holds products.dat, else the
    // first shared one that does (a system-wide install's).
    void Load();
    // products.dat only, from the user's DataBase folder.
    void LoadProducts();
    // products.dat only (Lumeria): the user's when it holds a record of that
    // name and kind, else the first shared DataBase folder whose products.dat
    // does, else the user's.
    void LoadProductsHolding(const char* name, int32_t kind);
    // The same reads from a DataBase folder given by the caller.
    void LoadFrom(const char* dataBaseFolder, bool withAffiliate);

    // Index of the first record whose name equals name without regard to
    // case and whose kind equals kind; -1 if none.
    int         Find(const char* name, int32_t kind) const;
    // Fields of record index; 0 or "" for an index outside the catalogue.
    int32_t     GetProductId(int index) const;
    int32_t     GetVersion(int index) const;
    const char* GetText(int index) const;
    const char* GetName(int index) const;
    int32_t     GetKind(int index) const;

    int32_t     GetManagerVersion() const { return managerVersion; }
    int32_t     GetRecordCount() const { return recordCount; }
    bool        GetAffiliateFlag() const { return affiliateFlag != 0; }
    int32_t     GetAffiliateId() const { return affiliateId; }
    int32_t     GetAffiliateMode() const { return affiliateMode; }
    const char* GetAffiliateText() const { return affiliateText; }
    bool        IsLoaded() const { return loaded != 0; }

    // Frees the record table and clears every field.
    void Release();

    uint8_t         loaded;          // products.dat and affiliate.dat were read
    int32_t         managerVersion;  // the installed suite's version
    int32_t         recordCount;
    SProductRecord* records;         // kMaxRecords, or none
    uint8_t         affiliateFlag;
    int32_t         affiliateId;
    int32_t         affiliateMode;
    char            affiliateText[kMaxText];

private:
    const SProductRecord* Record(int index) const;
};

// One record of update.txt.
struct SUpdateRecord {
    char    name[kMaxText];   // the product's short name; "ho" is the suite
    int32_t productId;        // "ho" has id 0
    int32_t version;          // the newest version available
    char    file[kMaxText];   // second part of the download file name
};

class CUpdateList {
public:
    static constexpr int kMaxRecords = 1024;

    CUpdateList();
    ~CUpdateList();
    CUpdateList(const CUpdateList&) = delete;
    CUpdateList& operator=(const CUpdateList&) = delete;

    // update.txt from the suite's DataBase folder: the user's when it holds
    // one, else the first shared one that does.
    void Load();
    // The same from a file path given by the caller.
    void LoadFrom(const char* path);
    void Release();

    // The first record with this product id; -1 if none.
    int FindById(int32_t productId) const;
    // The suite's own entry: the first record named "ho" (any case) with id 0.
    int FindSuite() const;

    int32_t        count;
    SUpdateRecord* records;  // kMaxRecords, or none
};
