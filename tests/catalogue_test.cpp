// The catalogue reader, its tokens and numbers, the scrambled numbers, the
// settings file and the hollin-catalogue writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue_file.h"
#include "catalogue/hollin_paths.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/product_catalogue.h"
#include "catalogue/scramble.h"
#include "engine/core/message_manager.h"
#include "tests/support/hollin_sandbox.h"
#include "tests/support/scratch_folder.h"

namespace {

// Flips every bit of each byte. The catalogue files are written this way, and flipping twice gives
// back the original bytes. So the same helper both builds the files for the reader and predicts
// what a complemented write puts on disk.
std::string Complemented(std::string bytes) {
    for (char& c : bytes) c = char(~c);
    return bytes;
}

// Gives the four bytes of v in the machine's own byte order, copied straight from memory. On a
// little-endian machine, 9 becomes 09 00 00 00.
std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Builds one record as the raw bytes of a zero-filled SProductRecord. A name or text shorter than
// its array is followed by zeros. A longer one fills the whole array with no terminating zero, and
// the reader must cut it.
std::string Record(int32_t kind, int32_t id, int32_t version, const std::string& name,
                   const std::string& text) {
    SProductRecord r{};
    r.kind = kind;
    r.productId = id;
    r.version = version;
    memcpy(r.name, name.data(), std::min(name.size(), sizeof(r.name)));
    memcpy(r.text, text.data(), std::min(text.size(), sizeof(r.text)));
    return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
}

// Lays out the 265-byte affiliate block: the flag byte at offset 0, the id at 1 to 4, the mode at
// 5 to 8, and up to 256 text bytes from offset 9 (9 + 256 = 265). Everything not written stays
// zero.
std::string Affiliate(uint8_t flag, int32_t id, int32_t mode, const std::string& text) {
    std::string bytes(265, '\0');
    bytes[0] = char(flag);
    memcpy(&bytes[1], &id, 4);
    memcpy(&bytes[5], &mode, 4);
    // A 256-character text fills the field to the last byte, leaving no zero after it.
    memcpy(&bytes[9], text.data(), std::min<size_t>(text.size(), 256));
    return bytes;
}

// Tokens of a text file until the end of the data.
std::vector<std::string> Tokens(const CScratchFolder& folder, const std::string& text) {
    // The file is overwritten on each call, so several calls can share one folder.
    folder.Write("tokens.txt", text);
    CCatalogueFile file;
    // EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros may only be used in
    // functions that return void.
    EXPECT_TRUE(file.Open(folder.Join("tokens.txt").c_str(), CCatalogueFile::kModeRead, false));
    std::vector<std::string> tokens;
    while (!file.AtEnd()) tokens.push_back(file.ReadToken());
    return tokens;
}

}  // namespace

// Six complemented bytes are read back as "ABCDEF" with the complement on. The test also checks
// that a zero count succeeds, that a read longer than what is left fails, that a negative count
// fails, and that after Close both the complement and reading are off.
TEST(CatalogueFile, ReadsExactCountsWithComplementAndStopsAtTheEnd) {
    CScratchFolder folder;
    // The file holds the complemented bytes, so the reader must complement them again to get the
    // letters back.
    folder.Write("f.dat", Complemented("ABCDEF"));
    CCatalogueFile file;
    ASSERT_TRUE(file.Open(folder.Join("f.dat").c_str(), CCatalogueFile::kModeReadBytes, false));
    // The complement is switched on after Open and is cleared again by Close, as checked at the
    // end.
    file.SetComplement(true);
    char buffer[8] = "xxxxxxx";
    // A count of zero succeeds and copies nothing.
    EXPECT_TRUE(file.Read(buffer, 0));
    ASSERT_TRUE(file.Read(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "ABCD");
    // Three bytes when two are left: fails, copies nothing, keeps the position.
    memcpy(buffer, "xxxxxxx", 8);
    EXPECT_FALSE(file.Read(buffer, 3));
    EXPECT_EQ(std::string(buffer), "xxxxxxx");
    // A negative count fails too. The next 2-byte read still gets "EF", which shows that neither
    // failed read moved the position.
    EXPECT_FALSE(file.Read(buffer, -1));
    ASSERT_TRUE(file.Read(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "EF");
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    EXPECT_EQ(file.complement, 0);
    // After Close the reader has no file, so any read fails.
    EXPECT_FALSE(file.Read(buffer, 1));
}

// With the last Open argument false, a missing file gives false. With true, Open throws
// SFileErrorExceptionStruct_PM, whose message names the path. A file opened with true also throws
// from a short Read, and that message gives the byte count and the quoted path.
TEST(CatalogueFile, ThrowsItsOwnErrorOnlyWhenAsked) {
    CScratchFolder folder;
    std::string missing = folder.Join("missing.dat");
    CCatalogueFile file;
    EXPECT_FALSE(file.Open(missing.c_str(), CCatalogueFile::kModeRead, false));
    try {
        file.Open(missing.c_str(), CCatalogueFile::kModeRead, true);
        // This line is reached only if Open returned instead of throwing.
        FAIL() << "no exception";
    } catch (const SFileErrorExceptionStruct_PM& e) {
        EXPECT_EQ(std::string(e.message), "Failed to open " + missing + " file");
    }
    folder.Write("short.dat", "ab");
    std::string shortPath = folder.Join("short.dat");
    // The file "ab" has 2 bytes, so the 4-byte read below cannot be met. Because the file was
    // opened with exceptions on, Read throws rather than returning false.
    ASSERT_TRUE(file.Open(shortPath.c_str(), CCatalogueFile::kModeRead, true));
    char buffer[4];
    try {
        file.Read(buffer, 4);
        FAIL() << "no exception";
    } catch (const SFileErrorExceptionStruct_PM& e) {
        EXPECT_EQ(std::string(e.message), "Failed to read 4 bytes from \"" + shortPath + "\" file");
    }
}

// The 1500 written bytes must reach the disk with every byte complemented. A read while the file
// is open for writing fails.
TEST(CatalogueFile, WritesComplementedBytesThatReadBack) {
    CScratchFolder folder;
    std::string path = folder.Join("w.dat");
    std::string data(1500, '\0');
    // char(i * 7) wraps around: i = 37 gives 259, which is stored as 3.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    CCatalogueFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CCatalogueFile::kModeWriteBytes, false));
    file.SetComplement(true);
    ASSERT_TRUE(file.Write(data.data(), int32_t(data.size())));
    char buffer[4];
    EXPECT_FALSE(file.Read(buffer, 1));  // not a reading mode
    file.Close();
    EXPECT_EQ(folder.Read("w.dat"), Complemented(data));
}

// Blanks, tabs and line feeds split tokens. A token that starts with "//" drops the rest of its
// line. A lone "/" is an ordinary token. Text longer than 255 characters comes back in pieces: 300
// x's give 255 + 45.
TEST(CatalogueFile, Tokens) {
    CScratchFolder folder;
    const std::string long300(300, 'x');
    struct SCase {
        std::string              text;
        std::vector<std::string> tokens;
    };
    const SCase cases[] = {
        {"  a\tbb\n\nccc  ", {"a", "bb", "ccc"}},
        {"// a comment line\nho 0 7 v7\n", {"ho", "0", "7", "v7"}},
        {"a //rest of the line\nb", {"a", "b"}},
        {"a //\nb", {"a", "b"}},  // a comment token ended by the line feed itself
        {"a // x\n// y\n//z\nb", {"a", "b"}},
        {"/ //x\n", {"/"}},
        {long300, {std::string(255, 'x'), std::string(45, 'x')}},
        // A comment is skipped for at most 255 characters after its token.
        {"//c " + std::string(255, 'y') + "tail\nb", {"tail", "b"}},
    };
    // The one scratch folder serves every case, because Tokens overwrites tokens.txt each time.
    for (const SCase& c : cases) {
        std::vector<std::string> tokens = Tokens(folder, c.text);
        // At the end of the data an empty token may close the list.
        if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
        // substr(0, 40) keeps failure messages short for the 300-character cases.
        EXPECT_EQ(tokens, c.tokens) << c.text.substr(0, 40);
    }
}

// Two hundred thousand comment lines in a row are all skipped, and no token is produced between
// them. After that, a file just over kWholeFileLimit is read through the stream path.
TEST(CatalogueFile, ManyCommentLinesAndAStreamedFile) {
    CScratchFolder folder;
    std::string comments;
    for (int i = 0; i < 200000; ++i) comments += "//\n";
    comments += "last";
    EXPECT_EQ(Tokens(folder, comments), std::vector<std::string>{"last"});

    // Over 4 MiB the file is read from the stream instead of a memory copy.
    std::string big(CCatalogueFile::kWholeFileLimit + 10, ' ');
    // Counting from the end, the five characters of "tail!" start 7 bytes back. That leaves 2
    // blanks after them.
    big.replace(big.size() - 7, 5, "tail!");  // two blanks follow
    folder.Write("big.txt", big);
    CCatalogueFile file;
    ASSERT_TRUE(file.Open(folder.Join("big.txt").c_str(), CCatalogueFile::kModeRead, false));
    // A null memory pointer shows that the file was not copied into memory whole.
    EXPECT_EQ(file.memory, nullptr);
    EXPECT_EQ(std::string(file.ReadToken()), "tail!");
    // The two blanks after "tail!" are still unread, so the end is not reached yet. The next
    // ReadToken consumes them and returns an empty token, and only then is AtEnd true.
    EXPECT_FALSE(file.AtEnd());
    EXPECT_EQ(std::string(file.ReadToken()), "");
    EXPECT_TRUE(file.AtEnd());
    char c;
    EXPECT_FALSE(file.Read(&c, 1));
}

// CatalogueDecimal skips leading blanks and tabs, accepts one sign, and reads digits up to the
// first non-digit. It gives 0 when there are no digits, and it clamps overflow to INT32_MAX or
// INT32_MIN. For example, "4 2" stops at the blank and gives 4.
TEST(CatalogueFile, DecimalConversion) {
    struct SCase {
        const char* text;
        int32_t     value;
    } cases[] = {
        {"12", 12},          {"12abc", 12},         {"-5", -5},
        {"+3", 3},           {"abc", 0},            {"", 0},
        {"-", 0},            {" \t42", 42},         {"4 2", 4},
        {"2147483647", INT32_MAX},                  {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},                 {"-99999999999999999999", INT32_MIN},
    };
    for (const SCase& c : cases) EXPECT_EQ(CatalogueDecimal(c.text), c.value) << c.text;
}

// Each test rebuilds DataBase files in its own scratch folder and reloads the same catalogue
// object. The loops below expect every Load to replace what an earlier Load held.
class ProductCatalogueTest : public ::testing::Test {
protected:
    // The file layout is a 4-byte manager version, a 4-byte record count, then the records. The
    // whole file is complemented.
    void WriteProducts(int32_t managerVersion, int32_t count, const std::string& records) {
        folder.Write("DataBase/products.dat",
                     Complemented(Int32(managerVersion) + Int32(count) + records));
    }
    void WriteAffiliate(const std::string& bytes) {
        folder.Write("DataBase/affiliate.dat", Complemented(bytes));
    }
    void Load(bool withAffiliate = true) {
        catalogue.LoadFrom(folder.Join("DataBase").c_str(), withAffiliate);
    }
    CScratchFolder    folder;
    CProductCatalogue catalogue;
};

// Find compares names ignoring case and returns the first record of the asked kind, counted in
// file order.
TEST_F(ProductCatalogueTest, FindsByNameWithoutCaseAndByKind) {
    WriteProducts(9, 3,
                  Record(1, 5, 50, "Lumeria", "/kind/one") + Record(0, 7, 100, "Lumeria", "/opt/lumeria") +
                      Record(0, 8, 1, "lumeria", "/second"));
    WriteAffiliate(Affiliate(1, 42, 2, "http://aff.example/"));
    Load();
    EXPECT_TRUE(catalogue.IsLoaded());
    EXPECT_EQ(catalogue.GetManagerVersion(), 9);
    // "LUMERIA" matches both "Lumeria" and "lumeria". Of the kind 0 records, index 1 comes before
    // index 2, so it wins.
    int index = catalogue.Find("LUMERIA", 0);
    ASSERT_EQ(index, 1);  // the first of kind 0, not the kind 1 record before it
    EXPECT_EQ(catalogue.GetProductId(index), 7);
    EXPECT_EQ(catalogue.GetVersion(index), 100);
    EXPECT_STREQ(catalogue.GetText(index), "/opt/lumeria");
    // No record has kind 2.
    EXPECT_EQ(catalogue.Find("Lumeria", 2), -1);
    EXPECT_EQ(catalogue.Find("Other", 0), -1);
    EXPECT_TRUE(catalogue.GetAffiliateFlag());
    EXPECT_EQ(catalogue.GetAffiliateId(), 42);
    EXPECT_EQ(catalogue.GetAffiliateMode(), 2);
    EXPECT_STREQ(catalogue.GetAffiliateText(), "http://aff.example/");
    // Indexes outside the catalogue give empty fields.
    EXPECT_EQ(catalogue.GetProductId(3), 0);
    EXPECT_STREQ(catalogue.GetText(-1), "");
    // Release empties the catalogue. Find then fails, and IsLoaded turns false.
    catalogue.Release();
    EXPECT_EQ(catalogue.Find("Lumeria", 0), -1);
    EXPECT_FALSE(catalogue.IsLoaded());
}

// Each case writes its own products.dat. A count that the file's bytes cannot back in full gives
// zero records, and this covers negative and huge counts too. The manager version is still read in
// every case. Bytes after all the counted records are ignored.
TEST_F(ProductCatalogueTest, EmptyShortAndOversizedCounts) {
    struct SCase {
        const char* what;
        int32_t     count;
        int         records;  // whole records present in the file
        int         tail;     // bytes of one more cut record
        int32_t     expected;
    } cases[] = {
        {"no records", 0, 0, 0, 0},
        {"a cut record (14 bytes)", 1, 0, 6, 0},
        {"fewer records than counted", 3, 2, 0, 0},
        {"a negative count", -4, 1, 0, 0},
        {"a count no file can hold", INT32_MAX, 1, 0, 0},
        {"trailing bytes after the records", 1, 1, 10, 1},
    };
    for (const SCase& c : cases) {
        std::string records;
        for (int i = 0; i < c.records; ++i) records += Record(0, i, 1, "Lumeria", "/x");
        // The tail makes one partial record. With count 1, no records and a tail of 6, the file is
        // 4 + 4 + 6 = 14 bytes.
        records += std::string(size_t(c.tail), 'z');
        WriteProducts(77, c.count, records);
        Load(false);
        EXPECT_EQ(catalogue.GetManagerVersion(), 77) << c.what;
        EXPECT_EQ(catalogue.GetRecordCount(), c.expected) << c.what;
        // The expected count is only ever 0 or 1, so the single record sits at index 0.
        EXPECT_EQ(catalogue.Find("Lumeria", 0), c.expected ? 0 : -1) << c.what;
    }
}

// Only the first 1024 records are kept, though the count says 1030. Names and texts of 300
// characters come back 255 long, so the reader terminates them itself.
TEST_F(ProductCatalogueTest, KeepsTheFirst1024RecordsAndTerminatesTexts) {
    std::string records;
    for (int i = 0; i < 1030; ++i)
        records += Record(0, i, 1, std::string(300, char('a' + i % 26)), std::string(300, 'p'));
    WriteProducts(1, 1030, records);
    Load(false);
    ASSERT_EQ(catalogue.GetRecordCount(), 1024);
    EXPECT_EQ(catalogue.GetProductId(1023), 1023);
    EXPECT_EQ(strlen(catalogue.GetName(5)), 255u);
    EXPECT_EQ(strlen(catalogue.GetText(5)), 255u);
}

// The catalogue counts as loaded only when both files are read. A missing products.dat means
// affiliate.dat is never opened.
TEST_F(ProductCatalogueTest, MissingAndShortFiles) {
    // Without products.dat affiliate.dat is not read at all.
    WriteAffiliate(Affiliate(1, 42, 0, ""));
    Load();
    EXPECT_EQ(catalogue.GetRecordCount(), 0);
    EXPECT_FALSE(catalogue.GetAffiliateFlag());
    EXPECT_FALSE(catalogue.IsLoaded());

    // Without affiliate.dat there is no affiliate and the catalogue is not loaded.
    ASSERT_EQ(unlink(folder.Join("DataBase/affiliate.dat").c_str()), 0);
    WriteProducts(3, 1, Record(0, 7, 100, "Lumeria", "/opt"));
    Load();
    EXPECT_EQ(catalogue.GetRecordCount(), 1);
    EXPECT_FALSE(catalogue.GetAffiliateFlag());
    EXPECT_FALSE(catalogue.IsLoaded());

    // A short affiliate.dat keeps each field that it holds in full.
    const struct {
        size_t      length;
        bool        flag;
        int32_t     id, mode;
        const char* text;
    } cuts[] = {
        {0, false, 0, 0, ""},   {1, true, 0, 0, ""},    {4, true, 0, 0, ""},
        {8, true, 42, 0, ""},   {9, true, 42, 2, ""},   {264, true, 42, 2, ""},
        {265, true, 42, 2, "http://a.example/"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.length);
        // The block is cut before it is complemented, so the file holds exactly the first c.length
        // bytes.
        folder.Write("DataBase/affiliate.dat",
                     Complemented(Affiliate(1, 42, 2, "http://a.example/").substr(0, c.length)));
        Load();
        // Any existing affiliate.dat, even an empty one, makes the catalogue loaded.
        EXPECT_TRUE(catalogue.IsLoaded());
        EXPECT_EQ(catalogue.GetAffiliateFlag(), c.flag);
        EXPECT_EQ(catalogue.GetAffiliateId(), c.id);
        EXPECT_EQ(catalogue.GetAffiliateMode(), c.mode);
        EXPECT_STREQ(catalogue.GetAffiliateText(), c.text);
    }
    // An unterminated affiliate text is cut.
    WriteAffiliate(Affiliate(1, 42, 2, std::string(256, 'h')));
    Load();
    // A text of 256 'h' bytes has no terminating zero in the file, and it comes back cut to 255.
    EXPECT_EQ(strlen(catalogue.GetAffiliateText()), 255u);

    // Lumeria's load reads products.dat only.
    Load(false);
    // products.dat still holds the one record written earlier. The affiliate flag stays off
    // although affiliate.dat exists.
    EXPECT_EQ(catalogue.GetRecordCount(), 1);
    EXPECT_FALSE(catalogue.GetAffiliateFlag());
    EXPECT_FALSE(catalogue.IsLoaded());
}

namespace {

// Sets a variable for the life of the object and puts back what was there.
class CSetEnvironment {
public:
    // Records whether the variable existed and saves its value. A null value unsets the variable
    // instead of setting it.
    CSetEnvironment(const char* name, const char* value) : variable(name) {
        const char* old = getenv(name);
        had = old != nullptr;
        if (had) saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if there was none before.
    ~CSetEnvironment() {
        if (had)
            setenv(variable.c_str(), saved.c_str(), 1);
        else
            unsetenv(variable.c_str());
    }

private:
    // saved has meaning only when had is true.
    std::string variable, saved;
    bool        had;
};

}  // namespace

// XDG_DATA_HOME when it is an absolute path, otherwise the HOME's
// ".local/share": each a home of the test's own, never the user's.
TEST_F(ProductCatalogueTest, LoadsFromTheSystemFolder) {
    // LoadProducts takes its folder from the environment. An absolute XDG_DATA_HOME points to
    // <that>/Hollin/DataBase. A relative or empty XDG_DATA_HOME, or an unset one, falls back to
    // HOME/.local/share/Hollin/DataBase. The -1 cases are homes where no catalogue exists.
    WriteProducts(3, 1, Record(0, 7, 100, "Lumeria", "/opt"));
    // The complemented bytes are copied, so both homes get the very same products.dat.
    const std::string bytes = folder.Read("DataBase/products.dat");
    CScratchFolder system, home, emptyHome;
    system.Write("Hollin/DataBase/products.dat", bytes);
    home.Write(".local/share/Hollin/DataBase/products.dat", bytes);
    const struct {
        const char*           xdgDataHome;
        const CScratchFolder& home;
        int                   found;
    } cases[] = {
        {system.Path().c_str(), emptyHome, 0},
        {"relative/is/ignored", home, 0},
        {"relative/is/ignored", emptyHome, -1},
        {nullptr, home, 0},
        {"", emptyHome, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " in " + c.home.Path());
        // Both setters live inside the loop. At the end of each case they are destroyed in reverse
        // order, which restores HOME first and then XDG_DATA_HOME.
        CSetEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        CSetEnvironment homeVariable("HOME", c.home.Path().c_str());
        catalogue.LoadProducts();
        EXPECT_EQ(catalogue.Find("lumeria", 0), c.found);
    }
}

// A system-wide install keeps its records in a shared "hollin/DataBase" under
// $XDG_DATA_DIRS; the user's catalogue wins wherever it holds what is looked for.
TEST(SharedCatalogue, TheUsersFilesWinAndTheSharedOnesFillIn) {
    // Builds the same layout as WriteProducts: version, count, records, all complemented.
    auto products = [](int32_t managerVersion, const std::string& records, int count) {
        return Complemented(Int32(managerVersion) + Int32(count) + records);
    };
    CScratchFolder user, sharedA, sharedB;
    const std::string userBase = "Hollin/DataBase/";
    // sharedA has a suite folder without a catalogue; sharedB is the package's.
    sharedA.Write("hollin/Help/ss_help.html", "shared A");
    sharedB.Write("hollin/DataBase/products.dat",
                  products(0, Record(0, 1, 100, "Lumeria", "/usr/share/lumeria"), 1));
    sharedB.Write("hollin/DataBase/update.txt", "ho 0 9 shared\n");
    sharedB.Write("hollin/Help/aw_help.html", "shared B");
    // XDG_DATA_DIRS entries are separated by colons. The relative first entry is skipped. The
    // entry for sharedB ends in a slash, yet the path found below still equals sharedB.Join(...).
    const std::string dirs = "relative/skipped:" + sharedA.Path() + ":" + sharedB.Path() + "/";
    CSetEnvironment data("XDG_DATA_HOME", user.Path().c_str());
    CSetEnvironment dataDirs("XDG_DATA_DIRS", dirs.c_str());

    const struct {
        const char* userRecords;   // the user's products.dat: none, another product, Lumeria
        const char* folder;        // where Lumeria's record sends it
        int32_t     managerVersion;
    } cases[] = {
        {nullptr, "/usr/share/lumeria", 0},
        {"other", "/usr/share/lumeria", 5},
        {"lumeria", "/home/me/Hollin/Lumeria", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userRecords ? c.userRecords : "no user catalogue");
        // The user's Hollin folder is cleared, so each case starts with only the user records that
        // the case writes.
        std::filesystem::remove_all(user.Join("Hollin"));
        if (c.userRecords) {
            const bool ours = std::string(c.userRecords) == "lumeria";
            user.Write(userBase + "products.dat",
                       products(5, ours ? Record(0, 1, 100, "Lumeria", "/home/me/Hollin/Lumeria")
                                        : Record(0, 2, 100, "Tulipa", "/home/me/Hollin/Tulipa"), 1));
        }
        CProductCatalogue catalogue;
        // LoadProductsHolding takes the user's catalogue only if it holds a kind 0 record named
        // "Lumeria". In the "other" case the user's file holds only "Tulipa", so the shared
        // record's folder is used.
        catalogue.LoadProductsHolding("Lumeria", 0);
        EXPECT_STREQ(catalogue.GetText(catalogue.Find("Lumeria", 0)), c.folder);
        // The companions read the user's catalogue whenever there is one.
        catalogue.Load();
        // Load reads the user's products.dat whenever one exists, so the manager version is 5 in
        // both user cases and 0 when there is none.
        EXPECT_EQ(catalogue.GetManagerVersion(), c.managerVersion);
    }

    // update.txt and the suite's files likewise.
    CUpdateList updates;
    // update.txt comes from sharedB until the user has one. After that, the user's file is read
    // instead.
    updates.Load();
    ASSERT_EQ(updates.count, 1);
    EXPECT_STREQ(updates.records[0].file, "shared");
    user.Write(userBase + "update.txt", "ho 0 3 mine\n");
    updates.Load();
    ASSERT_EQ(updates.count, 1);
    EXPECT_STREQ(updates.records[0].file, "mine");
    char path[kMaxText];
    // Suite files are looked up in the user's folder first, then in each shared folder in order.
    // ss_help.html exists only in sharedA, and aw_help.html only in sharedB until the user writes
    // one.
    ASSERT_TRUE(Hollin_GetSuiteFile("Help/ss_help.html", path, kMaxText));
    EXPECT_EQ(std::string(path), sharedA.Join("hollin/Help/ss_help.html"));
    ASSERT_TRUE(Hollin_GetSuiteFile("Help/aw_help.html", path, kMaxText));
    EXPECT_EQ(std::string(path), sharedB.Join("hollin/Help/aw_help.html"));
    user.Write("Hollin/Help/aw_help.html", "mine");
    ASSERT_TRUE(Hollin_GetSuiteFile("Help/aw_help.html", path, kMaxText));
    EXPECT_EQ(std::string(path), user.Join("Hollin/Help/aw_help.html"));
    // Nothing anywhere: the user's path, where an install would put it.
    ASSERT_TRUE(Hollin_GetSuiteFile("fennick", path, kMaxText));
    EXPECT_EQ(std::string(path), user.Join("Hollin/fennick"));
}

// Each update line holds a name, an id, a version and a file, separated by blanks. Comment lines
// are skipped.
TEST(UpdateList, RecordsSuiteEntryAndLimits) {
    CScratchFolder folder;
    CUpdateList list;
    std::string path = folder.Join("update.txt");

    folder.Write("update.txt", "// newest versions\nho 0 7 v7\n");
    list.LoadFrom(path.c_str());
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.records[0].name, "ho");
    EXPECT_EQ(list.records[0].productId, 0);
    EXPECT_EQ(list.records[0].version, 7);
    EXPECT_STREQ(list.records[0].file, "v7");

    // A carriage return and line feed after the last record make one more, empty record.
    folder.Write("update.txt", "ho 0 7 v7\r\n");
    list.LoadFrom(path.c_str());
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.records[1].name, "");
    EXPECT_EQ(list.records[1].productId, 0);
    EXPECT_EQ(list.records[1].version, 0);
    EXPECT_STREQ(list.records[1].file, "");

    // "ho" with id 3 is not the suite's entry; "HO" with id 0 is; the first id wins.
    folder.Write("update.txt", "ho 3 9 a\nlum 7 2 b\nHO 0 5 c\nlum2 7 4 d\nho 0 6 e\n");
    list.LoadFrom(path.c_str());
    EXPECT_EQ(list.FindSuite(), 2);
    EXPECT_EQ(list.FindById(7), 1);
    EXPECT_EQ(list.FindById(8), -1);

    std::string many;
    // 1100 lines are written, but only the first 1024 are kept. Line i has id i, so the last
    // record kept has id 1023.
    for (int i = 0; i < 1100; ++i) many += "p" + std::to_string(i) + " " + std::to_string(i) + " 1 f\n";
    folder.Write("update.txt", many);
    list.LoadFrom(path.c_str());
    EXPECT_EQ(list.count, 1024);
    EXPECT_EQ(list.records[1023].productId, 1023);

    // Missing and empty files give an empty list.
    folder.Write("update.txt", "");
    list.LoadFrom(path.c_str());
    EXPECT_EQ(list.count, 0);
    // A missing file also gives an empty list, not an error.
    list.LoadFrom(folder.Join("none.txt").c_str());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.FindSuite(), -1);
}

// Every id and version from -1 to 9999 must survive being scrambled, written as decimal text, read
// back with CatalogueDecimal and descrambled.
TEST(Scramble, EveryIdAndVersionSurvivesTheDecimalRoundTrip) {
    for (int32_t n = -1; n <= 9999; ++n) {
        std::string id = std::to_string(ScrambleId(n));
        std::string version = std::to_string(ScrambleVersion(n));
        ASSERT_EQ(DescrambleId(CatalogueDecimal(id.c_str())), n) << id;
        ASSERT_EQ(DescrambleVersion(CatalogueDecimal(version.c_str())), n) << version;
    }
    // The two pairs differ, and each number's text differs from the number.
    EXPECT_NE(ScrambleId(7), ScrambleVersion(7));
    // Scrambling changes the number itself, not only its text.
    EXPECT_NE(ScrambleId(7), 7);
    // Any text descrambles without overflow.
    for (int32_t text : {INT32_MIN, INT32_MAX, 0, -1}) {
        (void)DescrambleId(text);
        (void)DescrambleVersion(text);
    }
}

// Settings lines hold a key and a value. Lines starting with "#" are comments. Blanks and tabs
// around the parts are dropped. A key with no value, an unknown key, or a value too long to fit
// leaves the earlier setting in place.
TEST(HollinSettings, DefaultsAndLines) {
    SHollinSettings settings;
    HollinDefaultSettings(&settings);
    EXPECT_NE(std::string(settings.site).find(".example"), std::string::npos);
    EXPECT_NE(std::string(settings.store).find(".example"), std::string::npos);

    std::string text = "site http://a.example\r\n# store http://commented.example\n"
                       "  vendor\t 77  \nreferrer\nunknown x\nstore " +
                       std::string(300, 's') + "\n";
    // The length is passed explicitly, so parsing stops at text.size().
    HollinParseSettings(text.data(), int(text.size()), &settings);
    EXPECT_STREQ(settings.site, "http://a.example");
    EXPECT_STREQ(settings.vendor, "77");
    SHollinSettings defaults;
    HollinDefaultSettings(&defaults);
    EXPECT_STREQ(settings.store, defaults.store);        // commented out, then too long
    EXPECT_STREQ(settings.referrer, defaults.referrer);  // no value

    CScratchFolder folder;
    EXPECT_FALSE(HollinLoadSettings(folder.Join("none.conf").c_str(), &settings));
    EXPECT_STREQ(settings.site, defaults.site);
    CopyText(settings.referrer, "tag");
    // Saving and loading again must keep the changed referrer. The other fields stay at the
    // defaults set by the failed load.
    ASSERT_TRUE(HollinSaveSettings(folder.Join("h.conf").c_str(), &settings));
    SHollinSettings loaded;
    ASSERT_TRUE(HollinLoadSettings(folder.Join("h.conf").c_str(), &loaded));
    EXPECT_STREQ(loaded.referrer, "tag");
    EXPECT_STREQ(loaded.site, defaults.site);
}

// Every file that hollin-catalogue writes must be read back by the library readers exactly as
// given.
TEST(HollinCatalogueTool, WritesWhatTheReaderReads) {
    CHollinSandbox box;
    box.Catalogue({"add-product", "1", "5", "50", "Lumeria", "/kind/one"});
    box.Catalogue({"add-product", "0", "7", "100", "Lumeria", "/opt/old"});
    // A kind 0 record with id 7 and the same name, ignoring case, already exists. It is
    // overwritten in place, so the count stays 2, and both the name and the version take the new
    // values.
    box.Catalogue({"add-product", "0", "7", "101", "LUMERIA", "/opt/new folder"});  // replaces
    box.Catalogue({"set-manager-version", "12"});
    // The arguments are the flag, id, mode and text, in the order of the affiliate block.
    box.Catalogue({"set-affiliate", "1", "42", "2", "https://aff.example/a?b=c"});
    box.Catalogue({"add-update", "ho", "0", "13", "v13"});
    box.Catalogue({"add-update", "lum", "7", "102", "setup"});

    CProductCatalogue catalogue;
    catalogue.LoadFrom(box.folder.Join("Hollin/DataBase").c_str(), true);
    ASSERT_EQ(catalogue.GetRecordCount(), 2);
    EXPECT_EQ(catalogue.GetManagerVersion(), 12);
    int index = catalogue.Find("lumeria", 0);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(catalogue.GetVersion(index), 101);
    EXPECT_STREQ(catalogue.GetName(index), "LUMERIA");
    EXPECT_STREQ(catalogue.GetText(index), "/opt/new folder");
    EXPECT_EQ(catalogue.Find("lumeria", 1), 0);
    EXPECT_EQ(catalogue.GetAffiliateId(), 42);
    EXPECT_STREQ(catalogue.GetAffiliateText(), "https://aff.example/a?b=c");

    CUpdateList updates;
    updates.LoadFrom(box.folder.Join("Hollin/DataBase/update.txt").c_str());
    ASSERT_EQ(updates.count, 2);
    EXPECT_EQ(updates.FindSuite(), 0);
    EXPECT_EQ(updates.records[1].version, 102);

    // The list output numbers the records by index, so the replaced record appears as product 1.
    ASSERT_EQ(box.Run("hollin-catalogue", {"--system", box.folder.Path(), "list"}), 0);
    EXPECT_NE(box.lastOutput.find("product 1: kind 0, id 7, version 101, name \"LUMERIA\""),
              std::string::npos)
        << box.lastOutput;
    EXPECT_NE(box.lastOutput.find("update 1: lum 7 102 setup"), std::string::npos);

    // Removing takes the record of that kind only, whatever the case of its name.
    box.Catalogue({"remove-product", "0", "lumeria"});
    // The record this tries to remove is absent, and the files must stay as they were.
    box.Catalogue({"remove-product", "0", "Absent"});
    catalogue.Release();
    catalogue.LoadFrom(box.folder.Join("Hollin/DataBase").c_str(), true);
    ASSERT_EQ(catalogue.GetRecordCount(), 1);
    EXPECT_EQ(catalogue.Find("lumeria", 0), -1);
    EXPECT_EQ(catalogue.Find("lumeria", 1), 0);
    // Removing a record keeps the manager version.
    EXPECT_EQ(catalogue.GetManagerVersion(), 12);

    // The box's ScrambledId and ScrambledVersion must give the same decimal text as the library's
    // ScrambleId and ScrambleVersion.
    EXPECT_EQ(box.ScrambledId(7), std::to_string(ScrambleId(7)));
    EXPECT_EQ(box.ScrambledVersion(100), std::to_string(ScrambleVersion(100)));

    // set writes hollin.conf directly under the Hollin folder.
    box.Catalogue({"set", "site", "http://site.example"});
    box.Catalogue({"set", "vendor", "99"});
    SHollinSettings settings;
    ASSERT_TRUE(HollinLoadSettings(box.folder.Join("Hollin/hollin.conf").c_str(), &settings));
    EXPECT_STREQ(settings.site, "http://site.example");
    EXPECT_STREQ(settings.vendor, "99");
}

// Each bad argument list makes the tool exit with 1 and an error prefixed by "hollin-catalogue: ".
// An unknown command or an extra argument exits with 2 instead. Afterwards the existing files are
// byte-identical, and no new files have appeared.
TEST(HollinCatalogueTool, RefusesBadInputAndLeavesFilesAlone) {
    CHollinSandbox box;
    const std::string system = box.folder.Path();
    box.Catalogue({"add-product", "0", "7", "100", "Lumeria", "/opt"});
    box.Catalogue({"add-update", "ho", "0", "1", "f"});
    std::string products = box.folder.Read("Hollin/DataBase/products.dat");
    std::string updates = box.folder.Read("Hollin/DataBase/update.txt");

    const std::vector<std::vector<std::string>> bad = {
        {"add-product", "0", "7x", "100", "A", "/a"},
        {"add-product", "0", "7", "99999999999", "A", "/a"},
        {"add-product", "0", "7", "1", "", "/a"},
        {"add-product", "0", "7", "1", std::string(256, 'n'), "/a"},
        {"add-update", "two words", "1", "1", "f"},
        {"add-update", "//x", "1", "1", "f"},
        {"add-update", "a", "1", "1", ""},
        {"set-affiliate", "256", "1", "0"},
        {"set-affiliate", "1", "1", "2", std::string(256, 'a')},
        {"set", "colour", "blue"},
        {"set", "site", "has space"},
        {"scramble-id", "abc"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> full = {"--system", system};
        full.insert(full.end(), args.begin(), args.end());
        // The failure message shows the first two arguments, which tell the cases apart.
        EXPECT_EQ(box.Run("hollin-catalogue", full), 1) << args[0] << " " << args[1];
        EXPECT_NE(box.lastError.find("hollin-catalogue: "), std::string::npos);
    }
    EXPECT_EQ(box.Run("hollin-catalogue", {"--system", system, "frobnicate"}), 2);
    EXPECT_EQ(box.Run("hollin-catalogue", {"--system", system, "list", "extra"}), 2);
    EXPECT_EQ(box.folder.Read("Hollin/DataBase/products.dat"), products);
    EXPECT_EQ(box.folder.Read("Hollin/DataBase/update.txt"), updates);
    EXPECT_FALSE(box.folder.Exists("Hollin/DataBase/affiliate.dat"));
    EXPECT_FALSE(box.folder.Exists("Hollin/hollin.conf"));

    // A damaged products.dat is reported and kept as it is.
    for (const std::string& damaged :
         {products.substr(0, 14), products + "x", Complemented(Int32(1) + Int32(-1))}) {
        // The damaged files are the first 14 bytes (a header plus 6 bytes), the whole file plus
        // one byte, and a header with a count of -1. Each must make add-product exit with 1 and
        // report "damaged", leaving the file untouched.
        box.folder.Write("Hollin/DataBase/products.dat", damaged);
        EXPECT_EQ(box.Run("hollin-catalogue", {"--system", system, "add-product", "0", "8", "1", "B", "/b"}), 1);
        EXPECT_NE(box.lastError.find("damaged"), std::string::npos) << box.lastError;
        EXPECT_EQ(box.folder.Read("Hollin/DataBase/products.dat"), damaged);
    }

    // An update.txt without a final line feed gets one before the new line.
    box.folder.Write("Hollin/DataBase/update.txt", "ho 0 1 f");
    box.Catalogue({"add-update", "lum", "7", "2", "g"});
    EXPECT_EQ(box.folder.Read("Hollin/DataBase/update.txt"), "ho 0 1 f\nlum 7 2 g\n");
}

// install-tools copies fennick and tarnwick from LUMERIA_BIN_DIR into Hollin. Each copy must be
// executable and byte-identical to the built program. A source folder that does not exist makes
// the tool exit with 1.
TEST(HollinCatalogueTool, InstallsTheCompanionPrograms) {
    CHollinSandbox box;
    box.Catalogue({"install-tools", LUMERIA_BIN_DIR});
    for (const char* name : {"fennick", "tarnwick"}) {
        std::string built = std::string(LUMERIA_BIN_DIR) + "/" + name;
        std::string installed = box.folder.Join(std::string("Hollin/") + name);
        EXPECT_EQ(access(installed.c_str(), X_OK), 0) << name;
        std::ifstream a(built, std::ios::binary), b(installed, std::ios::binary);
        // Each file is read whole through istreambuf_iterator. A file that cannot be opened gives
        // an empty string.
        std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
        // Checking for a non-empty result keeps two unreadable files from comparing equal.
        EXPECT_TRUE(!x.empty() && x == y) << name;
    }
    EXPECT_EQ(box.Run("hollin-catalogue", {"--system", box.folder.Path(), "install-tools",
                                            box.folder.Join("nowhere")}),
              1);
}
