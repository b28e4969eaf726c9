#pragma once
// A data module over a fresh database with two known document types, and
// template files made on the spot.
#include <filesystem>
#include <string>
#include <vector>

#include <QWidget>

#include "reffixture.h"

namespace vxtest {

// A fresh folder removed at the end of the test.
class Folder {
public:
    Folder();
    ~Folder();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path samplesDir();
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);
// A .docx with one paragraph per bookmark, each bookmark around its text;
// docxWithBookmarks names each bookmark like its text, as our samples do.
std::string docxWithMarks(const std::vector<std::pair<std::string, std::string>>& nameAndText);
std::string docxWithBookmarks(const std::vector<std::string>& texts);

class TemplateTest : public RefTest {
protected:
    void SetUp() override;
    // A template row straight into the database.
    void addTemplate(std::int64_t id, std::int64_t type, const std::string& name, std::int64_t lang,
                     const std::string& bytes);
    // The catalogue's datasets open on the type `typeId`, the template `templateId` current.
    void openOn(std::int64_t typeId, std::int64_t templateId = 0);
    // Field names linked to a template, sorted.
    std::vector<std::string> linkedFields(std::int64_t templateId);
    std::int64_t count(const std::string& sql);
    Folder temp_;
};

}  // namespace vxtest
