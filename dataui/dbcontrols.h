#pragma once
// Edit controls bound to one field of a dataset. They show the current row's
// value and follow the dataset (scroll, open, refresh, close); typing puts the
// row into edit state through the dataset. With the dataset closed or empty
// they are blank and read-only.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolButton>
#include <functional>

#include "data/db/dataset.h"
#include "dataui/dateedit.h"

namespace vx::dataui {

// The binding a control holds: which dataset and field, when it may write.
class FieldLink {
public:
    explicit FieldLink(std::function<void()> reload) : reload_(std::move(reload)) {}
    ~FieldLink();
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void bind(data::Dataset* ds, const QString& field);
    data::Dataset* dataset() const { return ds_; }
    const data::FieldDef* field() const;
    std::string fieldName() const { return field_; }

    bool hasRow() const { return ds_ && ds_->active() && ds_->currentRow() >= 0 && ds_->fieldIndex(field_) >= 0; }
    db::Value value() const;   // the current row's value (edit buffer while editing); null without a row
    std::string text() const;  // the same with the field's display format
    bool editable() const;     // a row, and neither the field nor the control is read-only
    void setReadOnly(bool readOnly) {
        readOnly_ = readOnly;
        reload_();
    }
    bool readOnly() const { return readOnly_; }

    // Sets the value through the dataset (auto-edit). A refusal is shown to
    // the user and the control shows the dataset's value again.
    bool write(const db::Value& v);

    bool loading = false;  // the control is showing a value; its change signals are not the user's

private:
    void onEvent(data::DsEvent e, int row);
    std::function<void()> reload_;
    data::Dataset* ds_ = nullptr;
    std::string field_;
    data::Subscription sub_;
    bool readOnly_ = false;
    bool writing_ = false;
};

// Common face of the controls, for editors that build them from field lists.
class DataControl {
public:
    virtual ~DataControl() = default;
    virtual FieldLink& link() = 0;
    void bind(data::Dataset* ds, const QString& field) { link().bind(ds, field); }
    void setFieldReadOnly(bool readOnly) { link().setReadOnly(readOnly); }
};

class DbLineEdit : public QLineEdit, public DataControl {
    Q_OBJECT
public:
    explicit DbLineEdit(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

class DbMemo : public QPlainTextEdit, public DataControl {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

// Read-only view of a text blob; HTML is shown formatted, anything else as text.
class DbRichView : public QTextBrowser, public DataControl {
    Q_OBJECT
public:
    explicit DbRichView(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

// Date and date-time editors; an empty value shows as a blank box.
class DbDateEdit : public BlankableDateEdit, public DataControl {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

class DbDateTimeEdit : public QDateTimeEdit, public DataControl {
    Q_OBJECT
public:
    explicit DbDateTimeEdit(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

class DbSpinBox : public QSpinBox, public DataControl {
    Q_OBJECT
public:
    explicit DbSpinBox(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

// Decimal places from the field's display format ("#,##0.00" gives two).
class DbDoubleSpinBox : public QDoubleSpinBox, public DataControl {
    Q_OBJECT
public:
    explicit DbDoubleSpinBox(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

class DbCheckBox : public QCheckBox, public DataControl {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget* parent = nullptr);
    FieldLink& link() override { return link_; }

private:
    void reload();
    FieldLink link_;
};

// The field holds a key of another dataset; the box lists that dataset's
// list field and writes the chosen row's key.
class DbLookupCombo : public QComboBox, public DataControl {
    Q_OBJECT
public:
    explicit DbLookupCombo(QWidget* parent = nullptr);
    ~DbLookupCombo() override;
    FieldLink& link() override { return link_; }
    void setLookup(data::Dataset* list, const QString& keyField, const QString& listField);

private:
    void reload();
    void fillList();
    FieldLink link_;
    data::Dataset* list_ = nullptr;
    std::string keyField_, listField_;
    data::Subscription listSub_;
    std::vector<db::Value> keys_;
};

// A text box with a button beside it; what the button does is the window's.
class DbButtonEdit : public QWidget, public DataControl {
    Q_OBJECT
public:
    explicit DbButtonEdit(QWidget* parent = nullptr);
    FieldLink& link() override { return edit_->link(); }
    DbLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

Q_SIGNALS:
    void buttonClicked();

private:
    DbLineEdit* edit_;
    QToolButton* button_;
};

// The control an editor uses for a field of this kind (nullptr for a binary blob).
QWidget* createFieldControl(data::Dataset& ds, const data::FieldDef& field, QWidget* parent = nullptr);

}  // namespace vx::dataui
