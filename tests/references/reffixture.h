#pragma once
// The data module over a fresh database with small known reference tables, and
// a way to act on the next modal window a call opens.
#include <QApplication>
#include <QTimer>
#include <functional>

#include "dbtest.h"

namespace vxtest {

class RefTest : public DataModuleTest {
protected:
    vx::data::TDM& dm() { return *dm_; }
    // Types: 1 "Акты" and 2 "Договоры" at the top, 3 "Аренда" and 4 "Услуги" under 2.
    void knownTypes() {
        for (const char* t : {"TBL_DOC_FIELD", "TBL_DOC", "REF_DOC_FIELD", "ATTACHMENT", "REF_DOC", "REF_DOC_TYPE"})
            exec(c(), std::string("DELETE FROM ") + t);
        addType(1, 0, "Акты");
        addType(2, 0, "Договоры");
        addType(3, 2, "Аренда");
        addType(4, 2, "Услуги");
    }
    void addType(std::int64_t id, std::int64_t parent, const std::string& name) {
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (:I, :P, :N)",
             {{"I", id}, {"P", parent}, {"N", name}});
    }
    // Runs `act` on the next modal window once the event loop shows it.
    static void onModal(std::function<void(QWidget*)> act) {
        auto* t = new QTimer;
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, [t, act] {
            if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
                t->stop();
                t->deleteLater();
                act(w);
            }
        });
        t->start();
    }
};

}  // namespace vxtest
