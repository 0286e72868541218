// fennick and tarnwick run for real: a catalogue written by hollin-catalogue
// in a scratch XDG_DATA_HOME, a recording xdg-open first on PATH, a recording
// quillon in the suite folder, and no display (messages go to standard error).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fennick/fennick_action.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/scramble.h"
#include "tests/support/hollin_sandbox.h"

namespace {

// Base addresses the catalogue stores in SetUp; every expected address below is built from them,
// so changing one changes what each test expects.
const std::string kSite = "http://site.example";
const std::string kStore = "https://store.example";

// A fresh sandbox catalogue for each test: site, store, vendor, referrer, one product with id 7
// and three update records, which every fennick run reads back.
class FennickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording quillon counts its own starts, which is how QuillonStarts tells whether a
        // run reached it.
        box.InstallQuillon();
        box.Catalogue({"set", "site", kSite});
        box.Catalogue({"set", "store", kStore});
        box.Catalogue({"set", "vendor", "555"});
        box.Catalogue({"set", "referrer", "tagX"});
        box.Catalogue({"add-product", "0", "7", "100", "Lumeria", "/opt/lumeria"});
        // Update records are "prefix id version suffix": the demo and update addresses join prefix
        // and suffix with an underscore, so id 7 leads to lum_setup3.exe and id 0 to ho_v5.exe.
        box.Catalogue({"add-update", "ho", "0", "5", "v5"});
        box.Catalogue({"add-update", "lum", "7", "3", "setup3"});
        // Were this record used, an installed version 4 of product 7 would find an update;
        // NoUpdateShowsTheMessage expects none, which holds only while the version 3 record wins.
        box.Catalogue({"add-update", "lum", "7", "9", "later"});  // only the first id 7 counts
    }
    // Runs fennick with the command-line words; checks the exit code 0.
    void Fennick(const std::vector<std::string>& words) {
        // Runs that open nothing still exit 0, so a failure shows as text in lastError or as an
        // empty recording, never as the exit code.
        ASSERT_EQ(box.Run("fennick", words), 0) << box.lastError;
    }
    // Command lines carry scrambled numbers, and fennick descrambles them: Id(7) ends up as
    // "id=0007" in the addresses.
    std::string Id(int id) { return std::to_string(ScrambleId(id)); }
    std::string Version(int version) { return std::to_string(ScrambleVersion(version)); }
    // Nothing opened: waits a moment, since the opener is not awaited.
    std::vector<std::string> OpenedAfterAWhile() { return box.Opened(1, 0.4); }

    CHollinSandbox box;
};

// Each run appends one line to the recording, so after case n it holds n addresses and the last
// one is this case's; quillon is started once per run as well.
TEST_F(FennickTest, EachActionOpensItsAddressWithoutAnAffiliate) {
    struct SCase {
        std::vector<std::string> words;
        std::string              address;
    } cases[] = {
        {{"/m", Id(7)}, kSite + "/products.php?id=0007"},
        {{"/M", Id(7)}, kSite + "/products.php?id=0007"},
        {{"/d", Id(7)}, kSite + "/try/lum_setup3.exe"},
        {{"/o", Id(7)}, kSite + "/order.php?id=0007&type=1"},
        {{"/O", Id(1234)}, kSite + "/order.php?id=1234&type=1"},  // not in the update list
        {{"/u", Id(7), Version(2)}, kSite + "/update/lum_setup3.exe"},
        {{"/U", Id(0), Version(4)}, kSite + "/update/ho_v5.exe"},
        // The separator is skipped by position, whatever it is.
        {{"/mx" + Id(7)}, kSite + "/products.php?id=0007"},
    };
    // opened.txt is never cleared here, so n counts the runs so far and Opened(++n) looks for
    // exactly one new line.
    size_t n = 0;
    for (const SCase& c : cases) {
        Fennick(c.words);
        std::vector<std::string> opened = box.Opened(++n);
        ASSERT_EQ(opened.size(), n) << c.words[0];
        EXPECT_EQ(opened.back(), c.address) << c.words[0];
        EXPECT_EQ(box.QuillonStarts(int(n)), int(n));
    }
    // None of these runs wrote anything on standard error.
    EXPECT_TRUE(box.lastError.empty()) << box.lastError;
}

// set-affiliate takes a flag, an id, a mode and an optional address; with flag 0 the id is
// ignored, and with flag 1 every order page gets "&affiliate=42" while the mode alone decides the
// information action.
TEST_F(FennickTest, AffiliateModes) {
    // Store base plus affiliate 42 from the case and vendor 555 and referrer tagX from SetUp: mode
    // 0 sends the information action here instead of the product page.
    const std::string storeLink =
        kStore + "/softsell/visitor.cgi?affiliate=42&action=site&vendor=555&vreferrer=tagX";
    struct SCase {
        std::vector<std::string> affiliate;  // flag, id, mode, [address]
        std::string              information;
        std::string              order;
    } cases[] = {
        {{"0", "42", "0"}, kSite + "/products.php?id=0007", kSite + "/order.php?id=0007&type=1"},
        {{"1", "42", "0"}, storeLink, kSite + "/order.php?id=0007&type=1&affiliate=42"},
        {{"1", "42", "1"}, kSite + "/products.php?id=0007", kSite + "/order.php?id=0007&type=1&affiliate=42"},
        {{"1", "42", "2", "https://aff.example/page?x=1"}, "https://aff.example/page?x=1",
         kSite + "/order.php?id=0007&type=1&affiliate=42"},
        // Unsafe or unknown: nothing for the information action.
        {{"1", "42", "2", "file:///etc/passwd"}, "", kSite + "/order.php?id=0007&type=1&affiliate=42"},
        {{"1", "42", "2", "http://x.example/\x1b]0;"}, "", kSite + "/order.php?id=0007&type=1&affiliate=42"},
        {{"1", "42", "2", ""}, "", kSite + "/order.php?id=0007&type=1&affiliate=42"},
        {{"1", "42", "3"}, "", kSite + "/order.php?id=0007&type=1&affiliate=42"},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> args = {"set-affiliate"};
        args.insert(args.end(), c.affiliate.begin(), c.affiliate.end());
        box.Catalogue(args);
        // Clearing the recording before each run makes Opened(1) mean this run's address, not one
        // left by the previous case.
        box.folder.Write("opened.txt", "");
        Fennick({"/m", Id(7)});
        // A run that should open something can be waited on until its line appears; one that
        // should open nothing needs the fixed pause, or a late opener would be missed.
        std::vector<std::string> opened = c.information.empty() ? OpenedAfterAWhile() : box.Opened(1);
        if (c.information.empty()) {
            // The stray address, if any, is printed to show what the mode let through.
            EXPECT_TRUE(opened.empty()) << c.affiliate[2] << (opened.empty() ? "" : opened[0]);
        } else {
            ASSERT_EQ(opened.size(), 1u) << c.affiliate[2];
            EXPECT_EQ(opened[0], c.information);
        }
        box.folder.Write("opened.txt", "");
        Fennick({"/o", Id(7)});
        opened = box.Opened(1);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], c.order);
    }
}

// Five malformed commands, each still exiting 0: an unknown letter, no slash, no words at all, the
// slash alone and a doubled slash.
TEST_F(FennickTest, CommandsThatStartNothing) {
    // No slash or another letter: not even Quillon.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"/x", Id(7)}, {"m", Id(7)}, {}, {"/"}, {"//m", Id(7)}}) {
        Fennick(words);
    }
    // Waiting a pause for a first start and finding none shows that not one of the five runs
    // reached quillon.
    EXPECT_EQ(box.QuillonStarts(1, 0.4), 0);
    EXPECT_TRUE(OpenedAfterAWhile().empty());
}

// Unlike malformed commands, a known letter starts quillon even when its argument is missing,
// unknown or too short, and then ends without opening anything or writing an error.
TEST_F(FennickTest, QuietEndsAfterStartingQuillon) {
    const std::vector<std::vector<std::string>> quiet = {
        {"/m"},                       // the letter alone
        {"/m", Id(-1)},               // no product
        {"/d", Id(8)},                // not listed: no demo
        {"/m", Id(8)},                // not listed: no page
        {"/u", Id(7), Version(-1)},   // no installed version
        {"/u", Id(7)},                // no second argument
        {"/u", "x"},                  // five characters or fewer
    };
    for (const auto& words : quiet) Fennick(words);
    EXPECT_EQ(box.QuillonStarts(int(quiet.size())), int(quiet.size()));
    EXPECT_TRUE(OpenedAfterAWhile().empty());
    EXPECT_TRUE(box.lastError.empty()) << box.lastError;
}

// Product 7's update record has version 3: installed 3 or 4 is not older, so only an installed
// version below 3, such as Version(2) earlier, opens an update.
TEST_F(FennickTest, NoUpdateShowsTheMessage) {
    const std::vector<std::vector<std::string>> none = {
        {"/u", Id(7), Version(3)},  // equal versions
        {"/u", Id(7), Version(4)},  // installed is newer than the first listed record
        {"/u", Id(8), Version(1)},  // not listed
    };
    for (const auto& words : none) {
        Fennick(words);
        EXPECT_EQ(box.lastError, "Brinmoor Update System: No updates for this product!\n");
    }
    EXPECT_TRUE(OpenedAfterAWhile().empty());
}

// Records whose prefix or suffix holds a path separator, a leading dot or '?' are skipped as if
// absent, so for id 3 the first usable record is the fourth one, and id 4's only record is
// refused.
TEST_F(FennickTest, UnsafeUpdateRecordsCountAsAbsent) {
    box.folder.Write("Hollin/DataBase/update.txt",
                     "../evil 3 9 x\n"
                     "ok 3 9 a/b\n"
                     ".hidden 3 9 x\n"
                     "good-1_2.x 3 9 f.v9\n"
                     "bad 4 9 x?y\n");
    Fennick({"/d", Id(3)});
    std::vector<std::string> opened = box.Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], kSite + "/try/good-1_2.x_f.v9.exe");
    Fennick({"/u", Id(4), Version(1)});
    EXPECT_EQ(box.lastError, "Brinmoor Update System: No updates for this product!\n");
    // Still one line: the refused update for id 4 opened nothing.
    EXPECT_EQ(box.Opened(2, 0.4).size(), 1u);
}

// quillon's name appears in neither captured output, and once it is deleted fennick still opens
// its page without failing.
TEST_F(FennickTest, QuillonIsHiddenAndItsAbsenceIgnored) {
    Fennick({"/o", Id(7)});
    ASSERT_EQ(box.QuillonStarts(1), 1);
    EXPECT_EQ(box.folder.Read("stdout.txt").find("quillon"), std::string::npos);
    EXPECT_EQ(box.folder.Read("stderr.txt").find("quillon"), std::string::npos);

    unlink(box.folder.Join("Hollin/quillon").c_str());
    Fennick({"/m", Id(7)});
    // Two lines: the order page from the first run and the product page from this one.
    EXPECT_EQ(box.Opened(2).size(), 2u);
}

// With the catalogue, update list and settings removed, /m opens nothing and /u finds no update,
// but /o still builds an order page, since it needs only the id and the default site.
TEST_F(FennickTest, MissingDatabaseFiles) {
    unlink(box.folder.Join("Hollin/DataBase/products.dat").c_str());
    unlink(box.folder.Join("Hollin/DataBase/update.txt").c_str());
    unlink(box.folder.Join("Hollin/hollin.conf").c_str());
    Fennick({"/m", Id(7)});
    Fennick({"/u", Id(7), Version(1)});
    EXPECT_EQ(box.lastError, "Brinmoor Update System: No updates for this product!\n");
    Fennick({"/o", Id(7)});
    std::vector<std::string> opened = box.Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    // Reading the built-in settings keeps the expected address right if the default site changes.
    SHollinSettings defaults;
    HollinDefaultSettings(&defaults);
    EXPECT_EQ(opened[0], std::string(defaults.site) + "/order.php?id=0007&type=1");
}

TEST_F(FennickTest, BaseAddressesThatAreNoWebAddressesAreRefused) {
    SHollinSettings defaults;
    HollinDefaultSettings(&defaults);
    const std::string storeLink = "/softsell/visitor.cgi?affiliate=42&action=site&vendor=555&vreferrer=tagX";
    box.Catalogue({"set-affiliate", "1", "42", "0"});
    struct SCase {
        std::string conf;      // the lines besides vendor and referrer
        std::string address;   // what /m opens
        std::string refusal;   // the line on standard error
    } cases[] = {
        {"site file:///etc/passwd\nstore https://s.example\n", "https://s.example" + storeLink,
         "hollin.conf: site refused, not an http:// or https:// address\n"},
        {"site http://ok.example\nstore file:///usr/bin/xterm\n", std::string(defaults.store) + storeLink,
         "hollin.conf: store refused, not an http:// or https:// address\n"},
        {"site /bin/sh\nstore ftp://s.example\n", std::string(defaults.store) + storeLink,
         "hollin.conf: site refused, not an http:// or https:// address\n"
         "hollin.conf: store refused, not an http:// or https:// address\n"},
    };
    size_t n = 0;
    for (const SCase& c : cases) {
        box.folder.Write("Hollin/hollin.conf", c.conf + "vendor 555\nreferrer tagX\n");
        Fennick({"/m", Id(7)});
        std::vector<std::string> opened = box.Opened(++n);
        ASSERT_EQ(opened.size(), n) << c.conf;
        EXPECT_EQ(opened.back(), c.address) << c.conf;
        EXPECT_EQ(box.lastError, c.refusal) << c.conf;
    }
    // The site is refused too: the order page comes from the default site.
    box.folder.Write("Hollin/hollin.conf", "site file:///etc/passwd\n");
    Fennick({"/o", Id(7)});
    EXPECT_EQ(box.lastError, "hollin.conf: site refused, not an http:// or https:// address\n");
    std::vector<std::string> opened = box.Opened(++n);
    ASSERT_EQ(opened.size(), n);
    EXPECT_EQ(opened.back(), std::string(defaults.site) + "/order.php?id=0007&type=1&affiliate=42");
    // A referrer with a blank in it would make an address with white space: nothing opens.
    box.folder.Write("Hollin/hollin.conf", "referrer a b\n");
    Fennick({"/m", Id(7)});
    EXPECT_EQ(box.Opened(n + 1, 0.4).size(), n);
}

// The letter sits at index 1 and is lowercased, the product starts at index 3 and the version
// follows the blank that ends it; a version is kept only for 'u', and a descrambled -1 counts as
// no product.
TEST(FennickCommand, Parsing) {
    const std::string id7 = std::to_string(ScrambleId(7));
    const std::string v3 = std::to_string(ScrambleVersion(3));
    struct SCase {
        std::string line;
        char        action;
        bool        hasProduct;
        int32_t     productId;
        bool        hasVersion;
        int32_t     version;
    } cases[] = {
        {"", 0, false, 0, false, 0},
        {"/", 0, false, 0, false, 0},
        {"/q " + id7, 0, false, 0, false, 0},
        {"/m", 'm', false, 0, false, 0},
        {"/m " + id7, 'm', true, 7, false, 0},
        {"/m " + std::to_string(ScrambleId(-1)), 'm', false, -1, false, 0},
        {"/D " + id7 + " " + v3, 'd', true, 7, false, 0},  // versions only for updates
        {"/u " + id7 + " " + v3, 'u', true, 7, true, 3},
        {"/u " + id7 + " " + v3 + " extra", 'u', true, 7, true, 3},
        // Positions, not words: an empty first argument (0 descrambled), and
        // the second argument right after the blank that ends it.
        {"/u  " + v3, 'u', true, DescrambleId(0), true, 3},
    };
    for (const SCase& c : cases) {
        SFennickCommand command;
        FennickParseCommand(c.line.c_str(), &command);
        EXPECT_EQ(command.action, c.action) << c.line;
        EXPECT_EQ(command.hasProduct, c.hasProduct) << c.line;
        EXPECT_EQ(command.hasVersion, c.hasVersion) << c.line;
        // A line of three characters or fewer has no product position, so productId is left
        // unchecked there.
        if (c.action && c.line.size() > 3) {
            EXPECT_EQ(command.productId, c.productId) << c.line;
        }
        if (c.hasVersion) {
            EXPECT_EQ(command.version, c.version) << c.line;
        }
    }
}

// tarnwick ignores its arguments and exits 0; its one visible effect is the question on standard
// error.
class TarnwickTest : public ::testing::Test {
protected:
    void Tarnwick() { ASSERT_EQ(box.Run("tarnwick", {"ignored", "/x"}), 0); }
    CHollinSandbox box;
};

// Installed suite version against the first record with id 0 whose prefix is ho in any case; it
// asks only when the listed version is greater: installed 4 and listed 5 asks, while "ho 0 4"
// before "ho 0 9" does not.
TEST_F(TarnwickTest, AsksOnlyWhenTheListedSuiteIsNewer) {
    const std::string question = "Hollin Update System: Do you want to update Hollin?\n";
    struct SCase {
        const char* what;
        int         installed;  // -1: no products.dat
        std::string updates;
        bool        asks;
    } cases[] = {
        {"equal versions", 5, "ho 0 5 f\n", false},
        {"older installed", 4, "ho 0 5 f\n", true},
        {"newer installed", 6, "ho 0 5 f\n", false},
        {"ho with id 3, then HO with id 0", 4, "ho 3 9 f\nlum 7 9 g\nHO 0 5 f\n", true},
        {"only ho with id 3", 4, "ho 3 9 f\n", false},
        {"the first suite entry counts", 4, "ho 0 4 f\nho 0 9 f\n", false},
        {"listed -1", -1, "ho 0 -1 f\n", false},
        {"no products.dat counts as 0", -1, "ho 0 1 f\n", true},
        {"no products.dat, listed 0", -1, "ho 0 0 f\n", false},
        {"no update list", 4, "", false},
    };
    for (const SCase& c : cases) {
        // Both files are removed for each case, so no case sees a version or list left by the one
        // before.
        unlink(box.folder.Join("Hollin/DataBase/products.dat").c_str());
        unlink(box.folder.Join("Hollin/DataBase/update.txt").c_str());
        if (c.installed >= 0) box.Catalogue({"set-manager-version", std::to_string(c.installed)});
        if (!c.updates.empty()) box.folder.Write("Hollin/DataBase/update.txt", c.updates);
        Tarnwick();
        EXPECT_EQ(box.lastError, c.asks ? question : "") << c.what;
    }
    // Without a display the question is answered No: nothing is opened.
    EXPECT_TRUE(box.Opened(1, 0.4).empty());
}

}  // namespace
