#pragma once
// The reference-book window shared by the tree and the grid forms: maintenance
// of a reference table, or (IsModal) a chooser that hands the chosen rows back.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/dm/dm.h"

class QAction;
class QLabel;
class QPushButton;
class QFrame;
class QVBoxLayout;
class QHBoxLayout;

namespace vx::refs {

class TfrmReference : public QDialog {
    Q_OBJECT
public:
    // Builds a window of class T over its own copy of GDataset, complete
    // (its mode and fields set, its rows read); the caller shows it, in chooser
    // mode through choose().
    template <class T>
    static std::unique_ptr<T> CreateParam(QWidget* Owner, data::Dataset& GDataset, bool IsModal,
                                          const std::string& RefCaption, const std::string& KeyField,
                                          const std::string& ParentKey, const std::string& KeyValue) {
        std::unique_ptr<T> w(new T(Owner));
        w->construct(GDataset, IsModal, RefCaption, KeyField, ParentKey, KeyValue);
        return w;
    }
    ~TfrmReference() override;

    QString ReferenceCaption() const;
    void setReferenceCaption(const QString& caption);
    // Caption of a column of the tree or grid, by column index.
    virtual void setColumnCaption(int column, const QString& caption) = 0;
    virtual QString columnCaption(int column) const = 0;

    // What a chooser hands back: the chosen rows' keys and values, the
    // current row's fields (as text) and its own "ID" (-1 when none).
    struct Choice {
        std::vector<std::int32_t> keys;
        std::vector<std::string> values;
        std::vector<std::string> data;
        std::int32_t idField = -1;
    };
    // Shows the chooser modally; what was chosen, none when it was cancelled.
    std::optional<Choice> choose();

    // Results of the chooser; readable until the window is destroyed.
    std::vector<std::int32_t> FListKeys;
    std::vector<std::string> FListValue;
    std::vector<std::string> FListData;
    std::int32_t FIdField = -1;

    data::Dataset* dataset() const { return FDataset.get(); }
    // Set by a book whose rows may be kept from deletion: the reason for the
    // current row, or "" to go on and ask.
    std::function<std::string()> deleteRefusal;
    // Set by the book's maker: puts its title and column captions in the
    // current language; run again when the language changes while it is open.
    std::function<void()> retranslate;
    bool isChooser() const { return FModal; }

    QAction *actDelete, *actEdit, *actAppend, *actAppendFirstLevel, *actSelect, *actClose, *actRefresh;
    QLabel *lblRefCaption, *Label1, *Image1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

    virtual void actAppendExecute();
    void actEditExecute();
    virtual void actDeleteExecute();
    virtual void actRefreshExecute();
    virtual void actSelectExecute();
    void actCloseExecute() { close(); }

    void done(int r) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    explicit TfrmReference(QWidget* owner);
    virtual void InitializeDatasource() = 0;
    virtual bool GetSelectedRows() = 0;
    virtual void FormCreate() {}
    // Drops the models over FDataset before the copy is released.
    virtual void detachView() = 0;
    void FormClose();
    // Room between the header and the buttons for the tree or grid.
    QVBoxLayout* body() const { return body_; }
    QHBoxLayout* buttonRow() const { return buttons_; }
    static void bindButton(QPushButton* b, QAction* a);
    void reopen();
    // "При открытии набора данных возникла ошибка..." for a failed open.
    void reportOpenError(const std::exception& e);
    void* uiOwner() { return this; }

    std::unique_ptr<data::Dataset> FDataset;
    data::DataSource DataSource;
    bool FModal = false;
    std::string FParentField, FKeyField, FValueField;

private:
    void construct(data::Dataset& g, bool modal, const std::string& caption, const std::string& key,
                   const std::string& parent, const std::string& value);
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    bool closed_ = false;
};

// The integer of a key value (an integer, or text holding one); throws db::Error otherwise.
std::int32_t toInt32(const db::Value& v);

}  // namespace vx::refs
