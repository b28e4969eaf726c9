/*
 * Tests opening a shared library by file name and looking up symbols in it, and the messages
 * thrown when either step fails. A real libc function is resolved and called, and its result is
 * compared with std::strlen. Each failing case then sets a language, expects a vx::Error whose
 * message starts with the case's prefix, and checks that a load failure also names the file. The
 * display name passed as the last argument is what appears at the start of the messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/error.h"
#include "core/lang.h"
#include "core/library.h"

// A library opened on first use: found and used, or a message that names it,
// in the language of the moment (Russian before one is chosen).
TEST(Library, OpensByNameAndNamesWhatIsMissing) {
    void* libc = vx::openLibrary("libc.so.6", "libc");
    // The resolved symbol is cast to the given function pointer type, so the call below goes
    // straight into libc.
    auto len = vx::librarySymbolAs<size_t (*)(const char*)>(libc, "strlen", "libc");
    EXPECT_EQ(len("Қазақстан"), std::strlen("Қазақстан"));

    struct Case {
        vx::Lang lang;
        const char* library;
        const char* symbol;
        std::string expected;
    };
    const Case cases[] = {
        {vx::Lang::Rus, "libvx-no-such.so.1", nullptr, "Не удалось загрузить нет-такой: "},
        {vx::Lang::Kaz, "libvx-no-such.so.1", nullptr, "Жүктеу мүмкін болмады: нет-такой: "},
        {vx::Lang::Rus, "libc.so.6", "vx_no_such_function", "нет-такой: нет функции vx_no_such_function"},
        {vx::Lang::Kaz, "libc.so.6", "vx_no_such_function", "нет-такой: функция жоқ: vx_no_such_function"},
    };
    for (const Case& c : cases) {
        const vx::LangScope scope(c.lang);
        try {
            void* lib = vx::openLibrary(c.library, "нет-такой");
            if (c.symbol) vx::librarySymbol(lib, c.symbol, "нет-такой");
            // This is reached only when neither the open nor the lookup threw.
            ADD_FAILURE() << c.library << " " << (c.symbol ? c.symbol : "") << ": no error";
        } catch (const vx::Error& e) {
            const std::string what = e.what();
            // Only the prefix is fixed; the rest of the message is not checked except for the file
            // name of a failed load.
            EXPECT_EQ(what.rfind(c.expected, 0), 0u) << what;
            if (!c.symbol) { EXPECT_NE(what.find("libvx-no-such.so.1"), std::string::npos) << what; }
        }
    }
}
