#pragma once
// What the running application shares below its windows: the connection with
// its three transactions, the data module, the folder for temporary files and
// the user the connection logged in as. The start-up makes it before any
// window, and every window is gone before it ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/dm/dm.h"

namespace vx::data {

class AppState {
public:
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    db::Connection DATABASE;
    db::Transaction trRead{DATABASE, db::tpbRead()};
    db::Transaction trWrite{DATABASE, db::tpbWrite()};
    db::Transaction trReport{DATABASE, db::tpbReport()};

    // The data module binds to the connection and transactions above.
    void createDataModule();
    TDM* dm() const { return dm_.get(); }

    // The folder for temporary files, always ending with a delimiter; the
    // data module's generation writes there.
    const std::string& FTemp() const { return temp_; }
    void setTemp(const std::string& folder);

    // The login and its row in SYS_USERS (empty and 0 without one).
    const std::string& userName() const { return FUserName; }
    const std::string& fullUserName() const { return FFullUsername; }
    std::int32_t idUser() const { return FIdUser; }

    // Keeps the user name, closes the connection and opens it on path (creating
    // the database with populate on the first run). False with the engine's text.
    bool TryConnect(const std::string& path, const std::string& user, const std::string& password,
                    std::string& errorText, const db::Populate& populate = {});
    // Reads the user's row; errors propagate and leave the earlier values.
    void LoadUserInfo();
    // The statements a start runs first: the user's row and the three lists.
    std::vector<std::string> startupStatements() const;
    // Prepares each statement once and drops it. Most of a first statement's
    // time is the engine reading the metadata it uses, which it then keeps: done
    // on the attaching thread while the window is built, the start-up's own run
    // of them a moment later does not wait for it.
    void prepareAhead(const std::vector<std::string>& statements);
    void startTransactions();
    // The connection ends and opens again with the same parameters: every
    // dataset and query closed, the transactions committed, whileDetached run
    // in between, the transactions started again. Datasets stay closed.
    void reconnect(const std::function<void()>& whileDetached = {});

    // A lost server noticed by one action makes the next one attach again
    // first: noteError remembers an error of a lost connection (others are
    // left to the caller), reconnectIfLost then lets the dead attachment and
    // its transactions go, closes every dataset and query and attaches with the
    // same parameters. While the server is still away it throws and stays lost.
    void noteError(const vx::Error& e);
    bool connectionLost() const { return lost_; }
    void reconnectIfLost();

private:
    std::string temp_;
    std::string FUserName;
    std::string FFullUsername;
    std::int32_t FIdUser = 0;
    bool lost_ = false;
    std::unique_ptr<TDM> dm_;  // last: it goes before the transactions it uses
};

}  // namespace vx::data
