// Loading a full catalogue: 1,024 product records and 1,024 update lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/product_catalogue.h"
#include "tests/support/scratch_folder.h"

namespace {

// Builds one scratch folder holding products.dat, affiliate.dat and update.txt for both benchmarks
// below; the files are written once and are only read afterwards.
struct SCatalogueFolder {
    SCatalogueFolder() {
        std::string bytes;
        // Appends the four raw bytes of an int32 in the host's byte order, the same way the
        // records below are appended.
        auto put = [&bytes](int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
        put(12);
        // This count must match the 1,024 records the loop appends.
        put(1024);
        std::string updates;
        for (int i = 0; i < 1024; ++i) {
            SProductRecord r{};
            r.productId = i;
            r.version = 100 + i;
            snprintf(r.name, sizeof(r.name), "Product%d", i);
            snprintf(r.text, sizeof(r.text), "/opt/hollin/product%d", i);
            bytes.append(reinterpret_cast<const char*>(&r), sizeof(r));
            // Each product adds a comment line and a data line, so i = 5 gives "// product 5" and
            // then "p5 5 205 setup5".
            updates += "// product " + std::to_string(i) + "\np" + std::to_string(i) + " " +
                       std::to_string(i) + " " + std::to_string(200 + i) + " setup" +
                       std::to_string(i) + "\n";
        }
        // Every byte, header included, is stored bitwise inverted.
        for (char& c : bytes) c = char(~c);
        // 265 bytes with every bit set.
        std::string affiliate(265, char(~0));
        scratch.Write("products.dat", bytes);
        scratch.Write("affiliate.dat", affiliate);
        scratch.Write("update.txt", updates);
    }
    CScratchFolder     scratch;
    // Bound after scratch is built, because members are constructed in declaration order; moving
    // this above scratch would leave it referring to an unbuilt path.
    const std::string& folder = scratch.Path();
};

// The function-local static builds the folder on first use only, so file writing stays out of
// every timing.
SCatalogueFolder& Folder() {
    static SCatalogueFolder folder;
    return folder;
}

void BM_LoadCatalogue(benchmark::State& state) {
    CProductCatalogue catalogue;
    for (auto _ : state) {
        catalogue.LoadFrom(Folder().folder.c_str(), true);
        benchmark::DoNotOptimize(catalogue.Find("product1023", 0));
        // Marks the run as an error unless all 1,024 records were loaded.
        if (catalogue.GetRecordCount() != 1024) state.SkipWithError("records missing");
        // Emptied each iteration so every pass times a load into an empty catalogue.
        catalogue.Release();
    }
}
BENCHMARK(BM_LoadCatalogue);

void BM_LoadUpdateList(benchmark::State& state) {
    std::string path = Folder().folder + "/update.txt";
    CUpdateList updates;
    for (auto _ : state) {
        updates.LoadFrom(path.c_str());
        benchmark::DoNotOptimize(updates.FindById(1023));
        if (updates.count != 1024) state.SkipWithError("records missing");
        updates.Release();
    }
}
BENCHMARK(BM_LoadUpdateList);

}  // namespace
