#include "data/dm/appstate.h"

namespace vx::data {

AppState::AppState() = default;

AppState::~AppState() {
    // Datasets and queries end before the transactions and the connection they run on.
    dm_.reset();
}

void AppState::createDataModule() {
    dm_ = std::make_unique<TDM>(DATABASE, trRead, trWrite);
    dm_->FTemp = temp_;
}

void AppState::setTemp(const std::string& folder) {
    temp_ = folder;
    if (!temp_.empty() && temp_.back() != '/') temp_ += '/';
    if (dm_) dm_->FTemp = temp_;
}

bool AppState::TryConnect(const std::string& path, const std::string& user, const std::string& password,
                          std::string& errorText, const db::Populate& populate) {
    FUserName = user;
    return db::tryConnect(DATABASE, path, user, password, errorText, populate);
}

namespace {
const char* const kUserRowSql = "SELECT FULL_NAME, ID FROM SYS_USERS WHERE SYS_USERS.LOGIN_USER = :USER";
}

std::vector<std::string> AppState::startupStatements() const {
    return {kUserRowSql, dm_->RST_REF_FOLDER_VIEW->selectSql, dm_->RST_DOC->selectSql, dm_->RST_DOC_FIELD->selectSql};
}

void AppState::prepareAhead(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
        try {
            db::Statement s(trRead);
            s.prepare(sql);
        } catch (const vx::Error&) {
            // Only a head start: the start-up's own run of the statement reports it.
        }
    }
}

void AppState::LoadUserInfo() {
    auto& qr = dm_->qQueryRead;
    qr.setSql(kUserRowSql);
    qr.setParam("USER", FUserName);
    qr.exec();
    std::string fullName;
    std::int32_t id = 0;
    if (!qr.eof()) {
        fullName = qr.asString("FULL_NAME");
        id = static_cast<std::int32_t>(qr.asInt("ID"));
    }
    qr.close();
    FFullUsername = std::move(fullName);
    FIdUser = id;
}

void AppState::startTransactions() {
    trRead.startIfNeeded();
    trWrite.startIfNeeded();
    trReport.startIfNeeded();
}

void AppState::reconnect(const std::function<void()>& whileDetached) {
    if (dm_) {
        for (Dataset* ds : dm_->all()) ds->close();
        dm_->qQueryRead.close();
        dm_->qQueryWrite.close();
    }
    for (db::Transaction* t : {&trRead, &trWrite, &trReport})
        if (t->active()) t->commit();
    const db::ConnectParams params = DATABASE.params();
    DATABASE.detach();
    if (whileDetached) whileDetached();
    DATABASE.attach(params);
    startTransactions();
}

void AppState::noteError(const vx::Error& e) {
    if (auto* d = dynamic_cast<const db::Error*>(&e); d && db::isConnectionLost(*d)) lost_ = true;
}

void AppState::reconnectIfLost() {
    if (!lost_) return;
    // Nothing may ask the dead server: transactions go first, so that the
    // cursors closed next count as gone with them.
    for (db::Transaction* t : {&trRead, &trWrite, &trReport}) t->abandon();
    if (dm_) {
        for (Dataset* ds : dm_->all()) ds->close();
        dm_->qQueryRead.close();
        dm_->qQueryWrite.close();
    }
    const db::ConnectParams params = DATABASE.params();
    DATABASE.abandon();
    DATABASE.attach(params);
    startTransactions();
    lost_ = false;
}

}  // namespace vx::data
