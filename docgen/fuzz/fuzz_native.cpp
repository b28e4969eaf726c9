// libFuzzer entry for the native reader and filler (built by scripts/docgen-fuzz).
#include <cstddef>
#include <cstdint>
#include <string>

#include "docgen/error.h"
#include "docgen/fill.h"
#include "docgen/native/native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vx::docgen;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        std::shared_ptr<native::NativeDocument> doc(native::loadDocument(bytes));
        Document d(doc);
        (void)d.range().text();
        const int n = doc->bookmarkCount();
        for (int i = 1; i <= n; ++i) {
            (void)doc->bookmarkText(i);
            FillBookmarks(d, doc->bookmarkName(i), "Қ\n\tx");
        }
        std::string again = doc->serialize();
        std::shared_ptr<native::NativeDocument> back(native::loadDocument(again));
        (void)back->text();
    } catch (const Error&) {
        // A clear error is the expected outcome for most inputs.
    }
    return 0;
}
