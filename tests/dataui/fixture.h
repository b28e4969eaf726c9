#pragma once
// A fresh database with the data module over it, and the item-model checker.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <memory>

#include "core/uiservice.h"
#include "data/dm/dm.h"
#include "dbtest.h"

namespace vxtest {

class DataUi : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vx::db::Connection& c() { return db_->conn; }
    vx::data::TDM& dm() { return *dm_; }
    // A document with its value rows.
    void addDoc(std::int64_t id, std::int64_t tpl, const std::string& name, std::int64_t folder = 0,
                const char* created = "2026-01-05 07:04:09");
    void addFolder(std::int64_t id, const std::string& name);

    std::unique_ptr<FreshDb> db_;
    std::unique_ptr<vx::db::Transaction> trRead_, trWrite_;
    std::unique_ptr<vx::data::TDM> dm_;
    vx::ScriptedUi ui_;
    vx::UiScope scope_{ui_};
};

// QAbstractItemModelTester in warning mode; every complaint it makes while
// alive fails the running test. Several may be alive at once.
class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model);
    ~ModelCheck();

private:
    QStringList complaints_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace vxtest
