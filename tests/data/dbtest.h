#pragma once
// A real embedded database per test process, made from the compiled-in schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/database.h"

namespace vxtest {

// A private folder for this process, removed at exit; the engine is pointed at it once.
const std::filesystem::path& testRoot();

vx::db::ConnectParams paramsFor(const std::string& file);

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

}  // namespace vxtest
