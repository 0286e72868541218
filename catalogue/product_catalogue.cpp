// Reading products.dat, affiliate.dat and update.txt; the contract is in
// product_catalogue.h.
#include "catalogue/product_catalogue.h"


#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue_file.h"
#include "catalogue/hollin_paths.h"

static_assert(std::endian::native == std::endian::little,
              "the catalogue files are read straight into little-endian records");

// All counts start at zero, so the accessors report nothing until a load succeeds.
CProductCatalogue::CProductCatalogue()
    : loaded(0), managerVersion(0), recordCount(0), records(nullptr), affiliateFlag(0),
      affiliateId(0), affiliateMode(0) {
    affiliateText[0] = 0;
}

CProductCatalogue::~CProductCatalogue() { Release(); }

// Resetting every field means a load that fails partway leaves an empty catalogue rather than part
// of an old one.
void CProductCatalogue::Release() {
    free(records);
    records = nullptr;
    loaded = 0;
    managerVersion = 0;
    recordCount = 0;
    affiliateFlag = 0;
    affiliateId = 0;
    affiliateMode = 0;
    affiliateText[0] = 0;
}

void CProductCatalogue::Load() {
    char folder[kMaxText];
    // The folder is chosen by whether it holds products.dat, and affiliate.dat is then read from
    // that same folder.
    if (!Hollin_GetDataBaseFolderFor("products.dat", folder, kMaxText)) folder[0] = 0;
    LoadFrom(folder, true);
}

void CProductCatalogue::LoadProducts() {
    char folder[kMaxText];
    if (!Hollin_GetDataBaseFolder(folder, kMaxText)) folder[0] = 0;
    LoadFrom(folder, false);
}

// Tries the user's DataBase folder, then each shared one, stopping at the first that has a record
// of this name and kind. If none has it, the user's catalogue is loaded again, so the object never
// ends on the last shared folder tried.
void CProductCatalogue::LoadProductsHolding(const char* name, int32_t kind) {
    LoadProducts();
    if (Find(name, kind) >= 0) return;
    char folder[kMaxText];
    for (int i = 0; Hollin_GetSharedDataBaseFolder(i, folder, kMaxText); ++i) {
        LoadFrom(folder, false);
        if (Find(name, kind) >= 0) return;
    }
    LoadProducts();
}

void CProductCatalogue::LoadFrom(const char* dataBaseFolder, bool withAffiliate) {
    Release();
    // The array is allocated before the file is opened, so a missing file leaves records set but
    // recordCount 0 and loaded 0.
    records = static_cast<SProductRecord*>(malloc(kMaxRecords * sizeof(SProductRecord)));
    if (!records) return;

    char path[kMaxText];
    CCatalogueFile file;
    if (!dataBaseFolder || !dataBaseFolder[0] ||
        !Hollin_JoinPath(path, kMaxText, dataBaseFolder, "products.dat") ||
        !file.Open(path, CCatalogueFile::kModeReadBytes, false))
        return;
    file.SetComplement(true);
    int32_t count = 0;
    if (file.Read(&managerVersion, 4) && file.Read(&count, 4)) {
        if (count < 0) count = 0;
        // If the file holds fewer records than the clamped count, the single Read fails.
        // recordCount then stays 0, though managerVersion keeps the value already read.
        if (count > kMaxRecords) count = kMaxRecords;
        // Read checks the count against the file's size before copying.
        if (file.Read(records, count * int32_t(sizeof(SProductRecord)))) {
            recordCount = count;
            for (int i = 0; i < count; ++i) {
                // Names and texts are terminated here in case the file's fields lack a terminator.
                records[i].name[kMaxText - 1] = 0;
                records[i].text[kMaxText - 1] = 0;
            }
        }
    }
    file.Close();
    // Only the affiliate path ever sets loaded, so LoadProducts and LoadProductsHolding leave it
    // 0.
    if (!withAffiliate) return;

    if (!Hollin_JoinPath(path, kMaxText, dataBaseFolder, "affiliate.dat") ||
        !file.Open(path, CCatalogueFile::kModeReadBytes, false))
        return;
    // The fields one after the other: a short file keeps those it holds whole.
    file.SetComplement(true);
    // The reads stop at the first failure; fields read before it keep their values, and a failed
    // Read leaves its destination untouched.
    if (file.Read(&affiliateFlag, 1) && file.Read(&affiliateId, 4) && file.Read(&affiliateMode, 4) &&
        file.Read(affiliateText, kMaxText))
        affiliateText[kMaxText - 1] = 0;
    else
        affiliateText[0] = 0;
    file.Close();
    loaded = 1;
}

const SProductRecord* CProductCatalogue::Record(int index) const {
    if (!records || index < 0 || index >= recordCount) return nullptr;
    return &records[index];
}

// Linear search that returns the first record whose kind matches exactly and whose name matches
// ignoring case.
int CProductCatalogue::Find(const char* name, int32_t kind) const {
    if (!name) return -1;
    for (int i = 0; i < recordCount; ++i)
        if (records[i].kind == kind && SameTextNoCase(records[i].name, name)) return i;
    return -1;
}

int32_t CProductCatalogue::GetProductId(int index) const {
    const SProductRecord* r = Record(index);
    return r ? r->productId : 0;
}

int32_t CProductCatalogue::GetVersion(int index) const {
    const SProductRecord* r = Record(index);
    return r ? r->version : 0;
}

const char* CProductCatalogue::GetText(int index) const {
    const SProductRecord* r = Record(index);
    return r ? r->text : "";
}

const char* CProductCatalogue::GetName(int index) const {
    const SProductRecord* r = Record(index);
    return r ? r->name : "";
}

int32_t CProductCatalogue::GetKind(int index) const {
    const SProductRecord* r = Record(index);
    return r ? r->kind : 0;
}

CUpdateList::CUpdateList() : count(0), records(nullptr) {}

CUpdateList::~CUpdateList() { Release(); }

void CUpdateList::Release() {
    free(records);
    records = nullptr;
    count = 0;
}

void CUpdateList::Load() {
    char folder[kMaxText];
    char path[kMaxText];
    // Without a folder that can hold update.txt, the list is emptied rather than left as it was.
    if (!Hollin_GetDataBaseFolderFor("update.txt", folder, kMaxText) ||
        !Hollin_JoinPath(path, kMaxText, folder, "update.txt")) {
        Release();
        return;
    }
    LoadFrom(path);
}

void CUpdateList::LoadFrom(const char* path) {
    Release();
    CCatalogueFile file;
    // A missing or empty file leaves records null and count 0.
    if (!path || !file.Open(path, CCatalogueFile::kModeRead, false) || file.AtEnd()) return;
    records = static_cast<SUpdateRecord*>(malloc(kMaxRecords * sizeof(SUpdateRecord)));
    if (!records) return;
    // Each record takes four tokens in order: name, product id, version and file. Missing tokens
    // at the end read as empty text or 0.
    while (!file.AtEnd() && count < kMaxRecords) {
        SUpdateRecord& r = records[count];
        CopyText(r.name, file.ReadToken());
        r.productId = file.ReadInteger();
        r.version = file.ReadInteger();
        CopyText(r.file, file.ReadToken());
        ++count;
    }
    file.Close();
}

int CUpdateList::FindById(int32_t productId) const {
    for (int i = 0; i < count; ++i)
        if (records[i].productId == productId) return i;
    return -1;
}

// The suite's own entry is the one with product id 0 and the name "ho", matched ignoring case.
int CUpdateList::FindSuite() const {
    for (int i = 0; i < count; ++i)
        if (records[i].productId == 0 && SameTextNoCase(records[i].name, "ho")) return i;
    return -1;
}
