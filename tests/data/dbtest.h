#pragma once
// A real embedded database per test process, made from the compiled-in schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/uiservice.h"
#include "data/db/database.h"
#include "data/dm/dm.h"

namespace vxtest {

// A private folder for this process, removed at exit; the engine is pointed at it once.
const std::filesystem::path& testRoot();

vx::db::ConnectParams paramsFor(const std::string& file);

// "host/port:folder/" of the server the suites run against (the file named by
// VX_TEST_SERVER_FILE); "" for the embedded engine.
const std::string& serverPrefix();

// A fresh database file with schema and first-run data, attached.
struct FreshDb {
    explicit FreshDb(const std::string& name);
    ~FreshDb();
    std::string path;
    vx::db::Connection conn;
};

// Runs one statement in a write transaction of its own and commits.
void exec(vx::db::Connection& c, const std::string& sql,
          std::initializer_list<std::pair<const char*, vx::db::Value>> params = {});
// First column of the first row (NULL when there is no row).
vx::db::Value scalar(vx::db::Connection& c, const std::string& sql,
                     std::initializer_list<std::pair<const char*, vx::db::Value>> params = {});

// A fresh database per test with the data module bound to it; the user is
// answered by a ScriptedUi.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vx::db::Connection& c() { return db_->conn; }

    std::unique_ptr<FreshDb> db_;
    std::unique_ptr<vx::db::Transaction> trRead_, trWrite_;
    std::unique_ptr<vx::data::TDM> dm_;
    vx::ScriptedUi ui_;
    vx::UiScope scope_{ui_};
};

}  // namespace vxtest
