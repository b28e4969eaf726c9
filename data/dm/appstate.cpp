#include "data/dm/appstate.h"

#include "core/lang.h"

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
    Query qr = dm_->readQuery();
    qr.setSql(kUserRowSql);
    qr.setParam("USER", FUserName);
    qr.exec();
    std::string fullName;
    std::int32_t id = 0;
    if (!qr.eof()) {
        fullName = qr.asString("FULL_NAME");
        id = static_cast<std::int32_t>(qr.asInt("ID"));
    }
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
    }
    for (db::Transaction* t : {&trRead, &trWrite, &trReport})
        if (t->active()) t->commit();
    const db::ConnectParams params = DATABASE.params();
    DATABASE.detach();
    if (whileDetached) whileDetached();
    DATABASE.attach(params);
    startTransactions();
}

bool AppState::noteLost(const std::exception& e) {
    if (!db::connectionLost(e) && !DATABASE.mayBeLost()) return false;
    lost_ = true;
    return true;
}

std::string AppState::lostMessage(const std::string& engineText) const {
    // The client layer says it so already when the engine said the server went away.
    if (engineText.find("«" + DATABASE.params().database + "»") != std::string::npos) return engineText;
    return db::lostConnectionText(DATABASE.params().database) + LangStr("\nПодробности: ", "\nТолығырақ: ") +
           engineText;
}

bool AppState::restoreIfLost(std::string& errorText) {
    if (!lost()) return true;
    lost_ = true;  // until a new attachment is there, whatever happens below
    // Nothing may be asked of the dead attachment: not a rollback, not a close.
    for (db::Transaction* t : {&trRead, &trWrite, &trReport}) t->abandon();
    const db::ConnectParams params = DATABASE.params();
    DATABASE.abandon();
    try {
        DATABASE.attach(params);
        startTransactions();
    } catch (const std::exception& e) {
        for (db::Transaction* t : {&trRead, &trWrite, &trReport}) t->abandon();
        DATABASE.abandon();
        errorText = lostMessage(e.what());
        return false;
    }
    lost_ = false;
    return true;
}

}  // namespace vx::data
