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

#include "data/db/database.h"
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

    // After a user action failed: true when the error says the database's
    // server went away; the connection is then opened again before the next
    // action (restoreIfLost).
    bool noteLost(const std::exception& e);
    bool lost() const { return lost_ || DATABASE.mayBeLost(); }
    // When the connection was lost: lets the dead attachment and its
    // transactions go and opens the connection again with the same
    // parameters. Datasets keep their rows and any edit in progress; their
    // statements are prepared again on first use. False with the error's text
    // (in words a user reads, with the server's address) while the server is
    // still away. True when nothing was lost.
    bool restoreIfLost(std::string& errorText);
    // What the user reads when the server went away or is still away.
    std::string lostMessage(const std::string& engineText) const;

private:
    std::string temp_;
    std::string FUserName;
    std::string FFullUsername;
    std::int32_t FIdUser = 0;
    bool lost_ = false;
    std::unique_ptr<TDM> dm_;  // last: it goes before the transactions it uses
};

}  // namespace vx::data
