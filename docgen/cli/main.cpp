// vornexdoc-fill: fills a template from the command line with the same code
// the application uses, for batch documents and benchmarks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "docgen/fill.h"
#include "docgen/office.h"

namespace {

void usage() {
    std::fputs(
        "usage: vornexdoc-fill [--engine office|native] TEMPLATE OUTPUT NAME=VALUE...\n"
        "       vornexdoc-fill [--engine office|native] --text TEMPLATE\n"
        "       vornexdoc-fill [--engine office|native] --bookmarks TEMPLATE\n"
        "       vornexdoc-fill --show TEMPLATE NAME=VALUE...   (fill and leave it open in the office)\n"
        "OUTPUT's extension picks the format (.docx .odt .rtf .doc .pdf .txt with the office;\n"
        "the template's own format with the native engine). --bookmarks prints NAME<TAB>TEXT,\n"
        "with tab, line feed and backslash in TEXT written as \\t, \\n and \\\\.\n",
        stderr);
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

vx::docgen::Document openDoc(std::shared_ptr<vx::docgen::OfficeApp>& app, const std::string& path) {
    vx::docgen::CheckTemplateFile(path);
    app = vx::docgen::CreateOfficeApp("Word.Application");
    if (!app) throw vx::docgen::Error(vx::docgen::kNoWordMessage);
    return app->documents().add(path, false);
}

int run(int argc, char** argv) {
    using namespace vx::docgen;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool explicitOffice = false;
    if (args.size() >= 2 && args[0] == "--engine") {
        if (args[1] == "office") { setEngine(Engine::Office); explicitOffice = true; }
        else if (args[1] == "native") setEngine(Engine::Native);
        else { usage(); return 2; }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 2 && (args[0] == "--text" || args[0] == "--bookmarks")) {
        const std::string& path = args[1];
        if (!explicitOffice && engine() != Engine::Office) {
            // Same road as the application: native reading where it can.
            OfficeSlots slots;
            if (args[0] == "--text") {
                std::string text = LoadDocText(slots, path);
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fputc('\n', stdout);
            } else {
                for (const auto& b : ReadBookmarks(path))
                    std::printf("%s\t%s\n", b.name.c_str(), escaped(b.text).c_str());
            }
            return 0;
        }
        std::shared_ptr<OfficeApp> app;
        Document doc = openDoc(app, path);
        if (args[0] == "--text") {
            std::string text = doc.range().text();
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        } else {
            Bookmarks marks = doc.bookmarks();
            for (int i = 1; i <= marks.count(); ++i)
                std::printf("%s\t%s\n", marks.item(i).name().c_str(), escaped(marks.item(i).range().text()).c_str());
        }
        doc.close();
        app->quit();
        return 0;
    }
    bool show = !args.empty() && args[0] == "--show";
    if (show) {
        if (engine() == Engine::Native) throw Error("--show needs LibreOffice");
        setEngine(Engine::Office);
        args.erase(args.begin());
        args.insert(args.begin() + 1, std::string());  // no OUTPUT
    }
    if (args.size() < 2 || args[0].rfind("--", 0) == 0) {
        usage();
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 2; i < args.size(); ++i) {
        auto eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "vornexdoc-fill: expected NAME=VALUE, got \"%s\"\n", args[i].c_str());
            return 2;
        }
        values.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
    }
    std::shared_ptr<OfficeApp> app;
    Document doc = openDoc(app, args[0]);
    for (const auto& [name, value] : values) FillBookmarks(doc, name, value);
    if (show) {
        app->setVisible(true);
        return 0;
    }
    doc.saveAs(args[1]);
    doc.close();
    app->quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rc;
    try {
        rc = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornexdoc-fill: %s\n", e.what());
        rc = 1;
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) rc = rc ? rc : 1;
    vx::docgen::shutdownOffices();
    return rc;
}
