/*
 * Sets up each UI test: a fresh database named after the running test, a started read transaction,
 * an idle write transaction and the data module over them. TearDown drops the module first, since
 * it was built over the transactions and the connection. ModelCheck instances share one installed
 * message handler: the first one built installs it and the last one destroyed restores the handler
 * that was there before. Each qt.modeltest warning in between is copied to every live checker and
 * reported as a test failure when that checker goes.
 */
#include "fixture.h"

#include <QtGlobal>
#include <algorithm>
#include <vector>

using namespace vx;

namespace vxtest {

void DataUi::SetUp() {
    db_ =
        std::make_unique<FreshDb>(std::string("ui_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    trRead_ = std::make_unique<db::Transaction>(db_->conn, db::tpbRead());
    trWrite_ = std::make_unique<db::Transaction>(db_->conn, db::tpbWrite());
    trRead_->start();
    dm_ = std::make_unique<data::TDM>(db_->conn, *trRead_, *trWrite_);
}

void DataUi::TearDown() {
    dm_.reset();
    trRead_.reset();
    trWrite_.reset();
    db_.reset();
}

void DataUi::addDoc(std::int64_t id, std::int64_t tpl, const std::string& name, std::int64_t folder,
                    const char* created) {
    exec(
        c(),
        "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER, DATE_CREATE) VALUES (:ID, :T, :N, :F, CAST(:D AS TIMESTAMP))",
        {{"ID", id}, {"T", tpl}, {"N", name}, {"F", folder}, {"D", std::string(created)}});
    exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", id}});
}

void DataUi::addFolder(std::int64_t id, const std::string& name) {
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (:ID, :N)", {{"ID", id}, {"N", name}});
}

namespace {
// The checkers alive; a complaint counts against each (it does not name its model).
std::vector<QStringList*> active;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // Debug messages are ignored, and every message is still passed on to the previous handler.
    if (type != QtDebugMsg && ctx.category && QByteArray(ctx.category) == "qt.modeltest")
        for (QStringList* list : active) list->append(msg);
    if (previous) previous(type, ctx, msg);
}
}  // namespace

ModelCheck::ModelCheck(QAbstractItemModel* model) {
    if (active.empty()) previous = qInstallMessageHandler(collect);
    active.push_back(&complaints_);
    tester_ =
        std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelCheck::~ModelCheck() {
    // Reset first, so complaints made while the tester lets go still reach this list.
    tester_.reset();
    active.erase(std::find(active.begin(), active.end(), &complaints_));
    if (active.empty()) qInstallMessageHandler(previous);
    for (const QString& m : complaints_) ADD_FAILURE() << "model tester: " << m.toStdString();
}

}  // namespace vxtest
