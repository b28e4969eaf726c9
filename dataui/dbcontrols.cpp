/*
 * Binds single Qt editing widgets to one field of a dataset's current row. A control holds a
 * FieldLink, which subscribes to the dataset, calls the control's reload when the dataset opens or
 * closes, its current row changes or that row's values change, and sends user edits to the
 * dataset's setValue. reload shows the stored value under a Loading guard, so the change signals
 * the widget fires while being set are not written back. A refused write or a failed conversion is
 * reported, and the control shows the stored value again. createFieldControl picks a control by
 * field kind and binds it.
 */
#include "dataui/dbcontrols.h"

#include <QHBoxLayout>
#include <climits>

#include "core/uiservice.h"
#include "core/lang.h"
#include "dataui/qtvalue.h"
#include "dataui/report.h"

namespace vx::dataui {

using data::DsEvent;
using data::FieldKind;

// ---------------------------------------------------------------- FieldLink

FieldLink::~FieldLink() = default;

// The old subscription is released before the new dataset is taken. A null dataset leaves the
// control empty, and reload_ runs at once either way.
void FieldLink::bind(data::Dataset* ds, const QString& field) {
    sub_.reset();
    ds_ = ds;
    field_ = stdstr(field);
    if (ds_) sub_ = ds_->subscribe([this](DsEvent e, int row) { onEvent(e, row); });
    reload_();
}

const data::FieldDef* FieldLink::field() const { return ds_ ? ds_->field(field_) : nullptr; }

// Values are read only while the link has a row; otherwise they are empty.
db::Value FieldLink::value() const { return hasRow() ? ds_->value(field_) : db::Value{}; }

std::string FieldLink::text() const { return hasRow() ? ds_->text(field_) : std::string{}; }

// Writing needs a row, a field that exists and is not read-only, and a link not marked read-only.
bool FieldLink::editable() const {
    const data::FieldDef* f = field();
    return hasRow() && !readOnly_ && f && !f->readOnly;
}

bool FieldLink::write(const db::Value& v) {
    // A refused write reloads, so the control drops what the user entered.
    if (!editable()) {
        reload_();
        return false;
    }
    // The RowChanged that setValue raises is ignored while writing (see onEvent).
    writing_ = true;
    try {
        ds_->setValue(field_, v);
        writing_ = false;
        return true;
    } catch (const db::Error& e) {
        // The error is shown with no parent widget, then the stored value is shown again.
        writing_ = false;
        reportError(nullptr, e);
        reload_();
        return false;
    }
}

void FieldLink::onEvent(DsEvent e, int row) {
    if (writing_) return;  // the control already shows what it wrote
    switch (e) {
    case DsEvent::Opened:
    case DsEvent::Closed:
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: reload_(); break;
    case DsEvent::RowChanged:
        // Changes to other rows do not concern a control bound to the current row.
        if (ds_ && row == ds_->currentRow()) reload_();
        break;
    case DsEvent::Destroyed:  // the control shows nothing rather than a dataset that is gone
        // The subscription is dropped together with the dataset pointer, so no further event
        // reaches this link.
        ds_ = nullptr;
        sub_ = data::Subscription();
        reload_();
        break;
    default: break;
    }
}

namespace {

// Shows a value without the control's change signal counting as the user's.
struct Loading {
    // The previous flag is restored on exit, so an inner guard does not clear an outer one early.
    explicit Loading(FieldLink& l) : l_(l), was_(l.loading) { l_.loading = true; }
    ~Loading() { l_.loading = was_; }
    FieldLink& l_;
    bool was_;
};

// A link with no field counts as text.
bool isText(const data::FieldDef* f) { return !f || f->kind == FieldKind::String || f->kind == FieldKind::TextBlob; }

// Reports a conversion failure the way a refused write is reported.
bool writeConverted(FieldLink& link, const QVariant& v) {
    // With no field there is nothing to convert into, and nothing is reported.
    const data::FieldDef* f = link.field();
    if (!f) return false;
    db::Value value;
    try {
        value = fromVariant(v, *f);
    } catch (const db::Error& e) {
        reportError(nullptr, e);
        return false;
    }
    return link.write(value);
}

// The lowest date of the date-time box; its blank special text shows it as the empty value.
const QDate kNullDate(100, 1, 1);

}  // namespace

// ---------------------------------------------------------------- text

DbLineEdit::DbLineEdit(QWidget* parent) : QLineEdit(parent), link_([this] { reload(); }) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Text fields take every keystroke. textEdited fires only for user edits, but the loading
        // check also covers programmatic text.
        if (!link_.loading && isText(link_.field())) link_.write(stdstr(t));
    });
    // Numbers and dates typed as text are taken when the user leaves the box.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Modified is cleared only after an accepted write, so leaving the box again without
        // typing writes nothing.
        if (!link_.loading && isModified() && !isText(link_.field()) && writeConverted(link_, text()))
            setModified(false);
    });
    reload();
}

void DbLineEdit::reload() {
    Loading g(link_);
    const data::FieldDef* f = link_.field();
    // String fields limit input to their size, and other fields use 32767.
    setMaxLength(f && f->kind == FieldKind::String && f->size > 0 ? f->size : 32767);
    const QString t = qstr(link_.text());
    // The text is set only when it differs, so reloading after the control's own write does not
    // reset the cursor.
    if (t != text()) setText(t);
    setModified(false);
    setReadOnly(!link_.editable());
}

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), link_([this] { reload(); }) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every change is written. reload's setPlainText runs under the loading guard, so it is not
    // written back.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!link_.loading) link_.write(stdstr(toPlainText()));
    });
    reload();
}

void DbMemo::reload() {
    Loading g(link_);
    const QString t = qstr(link_.text());
    if (t != toPlainText()) setPlainText(t);
    setReadOnly(!link_.editable());
}

DbRichView::DbRichView(QWidget* parent) : QTextBrowser(parent), link_([this] { reload(); }) {
    setReadOnly(true);
    setOpenExternalLinks(false);
    reload();
}

void DbRichView::reload() {
    const QString t = qstr(link_.text());
    // Read-only view: the text is shown as HTML when Qt guesses it is rich text, otherwise as
    // plain text.
    if (Qt::mightBeRichText(t)) setHtml(t);
    else setPlainText(t);
}

// ---------------------------------------------------------------- dates

DbDateEdit::DbDateEdit(QWidget* parent) : BlankableDateEdit(parent), link_([this] { reload(); }) {
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (link_.loading) return;
        // The minimum date is the blank box, written as an empty value.
        if (d == minimumDate()) {
            link_.write(db::Value{});
            return;
        }
        // A date-time field keeps its time of day.
        QVariant v = d;
        if (const auto* f = link_.field(); f && f->kind == FieldKind::DateTime) {
            QDateTime old = toVariant(link_.value()).toDateTime();
            // For example, a stored 05.03 14:30 with 07.03 picked gives 07.03 14:30. With no valid
            // old value, the time is midnight.
            v = QDateTime(d, old.isValid() ? old.time() : QTime(0, 0), Qt::UTC);
        }
        writeConverted(link_, v);
    });
    reload();
}

void DbDateEdit::reload() {
    Loading g(link_);
    const QVariant v = toVariant(link_.value());
    // A date-time value shows its date; an empty or invalid one shows the blank box.
    QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    setDate(d.isValid() ? d : minimumDate());
    setReadOnly(!link_.editable());
}

DbDateTimeEdit::DbDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent), link_([this] { reload(); }) {
    setTimeSpec(Qt::UTC);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    setMinimumDateTime(QDateTime(kNullDate, QTime(0, 0), Qt::UTC));
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& dt) {
        if (link_.loading) return;
        // The minimum date-time is the blank box and writes an empty value.
        if (dt == minimumDateTime()) link_.write(db::Value{});
        else writeConverted(link_, dt);
    });
    reload();
}

void DbDateTimeEdit::reload() {
    Loading g(link_);
    const QVariant v = toVariant(link_.value());
    // A date-only value is shown at midnight UTC.
    QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0), Qt::UTC) : v.toDateTime();
    setDateTime(dt.isValid() ? dt : minimumDateTime());
    setReadOnly(!link_.editable());
}

// ---------------------------------------------------------------- numbers

DbSpinBox::DbSpinBox(QWidget* parent) : QSpinBox(parent), link_([this] { reload(); }) {
    setMinimum(INT_MIN);  // shown blank: the empty value
    setMaximum(INT_MAX);
    setSpecialValueText(QStringLiteral(" "));
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        if (link_.loading) return;
        // INT_MIN, the minimum, stands for the empty value.
        if (v == minimum()) link_.write(db::Value{});
        else writeConverted(link_, v);
    });
    reload();
}

void DbSpinBox::reload() {
    Loading g(link_);
    const data::FieldDef* f = link_.field();
    // The field's maximum is used only below INT_MAX. The minimum stays INT_MIN so a blank value
    // remains possible.
    setMaximum(f && f->maxValue && *f->maxValue < INT_MAX ? static_cast<int>(*f->maxValue) : INT_MAX);
    const QVariant v = toVariant(link_.value());
    bool ok = false;
    const int i = v.toInt(&ok);
    // An empty value, or one that does not convert to int, shows the blank box.
    setValue(v.isValid() && ok ? i : minimum());
    setReadOnly(!link_.editable());
}

DbDoubleSpinBox::DbDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent), link_([this] { reload(); }) {
    // The minimum -1e12 is shown blank and written as an empty value.
    setRange(-1e12, 1e12);
    setSpecialValueText(QStringLiteral(" "));
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (link_.loading) return;
        if (v == minimum()) link_.write(db::Value{});
        else writeConverted(link_, v);
    });
    reload();
}

void DbDoubleSpinBox::reload() {
    Loading g(link_);
    const data::FieldDef* f = link_.field();
    // Decimals come from the field's display format; with no field, none are shown.
    setDecimals(f ? decimalsOf(f->displayFormat) : 0);
    if (f && f->maxValue) setMaximum(static_cast<double>(*f->maxValue));
    const QVariant v = toVariant(link_.value());
    setValue(v.isValid() ? v.toDouble() : minimum());
    setReadOnly(!link_.editable());
}

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent), link_([this] { reload(); }) {
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (link_.loading) return;
        const data::FieldDef* f = link_.field();
        // Integer fields store 1 or 0, and other fields store a boolean.
        if (f && f->kind == FieldKind::Integer) link_.write(std::int64_t{checked ? 1 : 0});
        else link_.write(checked);
    });
    reload();
}

void DbCheckBox::reload() {
    Loading g(link_);
    const db::Value v = keyOf(link_.value());
    // Any non-empty value other than integer 0 checks the box.
    setChecked(!db::isNull(v) && v != db::Value{std::int64_t{0}});
    // A check box cannot be read-only, so a box that cannot be edited is disabled.
    setEnabled(link_.editable());
}

// ---------------------------------------------------------------- lookup

DbLookupCombo::DbLookupCombo(QWidget* parent) : QComboBox(parent), link_([this] { reload(); }) {
    connect(this, &QComboBox::activated, this, [this](int i) {
        // keys_ runs parallel to the combo's items, so item i writes keys_[i].
        if (link_.loading || i < 0 || i >= static_cast<int>(keys_.size())) return;
        link_.write(keys_[static_cast<size_t>(i)]);
    });
    reload();
}

DbLookupCombo::~DbLookupCombo() = default;

void DbLookupCombo::setLookup(data::Dataset* list, const QString& keyField, const QString& listField) {
    listSub_.reset();
    list_ = list;
    keyField_ = stdstr(keyField);
    listField_ = stdstr(listField);
    if (list_)
        listSub_ = list_->subscribe([this](DsEvent e, int) {
            if (e == DsEvent::Destroyed) {  // the list goes: the choice empties
                list_ = nullptr;
                listSub_ = data::Subscription();
                fillList();
            } else if (e != DsEvent::CurrentChanged && e != DsEvent::StateChanged && !data::isAnnouncement(e) &&
                       !link_.loading) {
                fillList();
            }
        });
    fillList();
}

void DbLookupCombo::fillList() {
    {
        Loading g(link_);  // also keeps fetching below from refilling again
        clear();
        keys_.clear();
        if (list_ && list_->active()) {
            const int kf = list_->fieldIndex(keyField_), lf = list_->fieldIndex(listField_);
            if (kf >= 0 && lf >= 0) {
                try {
                    // The whole list is fetched so that every key can be chosen. On an error it is
                    // reported, and the items added so far stay.
                    list_->fetchAllRows();
                    for (int r = 0; r < list_->rowCount(); ++r) {
                        keys_.push_back(keyOf(list_->value(r, kf)));
                        addItem(qstr(list_->text(r, lf)));
                    }
                } catch (const db::Error& e) { reportError(nullptr, e); }
            }
        }
    }
    // After the items are rebuilt, the bound value is selected again.
    reload();
}

void DbLookupCombo::reload() {
    Loading g(link_);
    const db::Value v = keyOf(link_.value());
    int at = -1;
    // An empty value, or a key not in the list, leaves no item selected (index -1).
    if (!db::isNull(v))
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == v) {
                at = static_cast<int>(i);
                break;
            }
    setCurrentIndex(at);
    // Like the check box, the combo is disabled when it cannot be edited.
    setEnabled(link_.editable());
}

// ---------------------------------------------------------------- button edit

DbButtonEdit::DbButtonEdit(QWidget* parent)
    : QWidget(parent), edit_(new DbLineEdit(this)), button_(new QToolButton(this)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    // The edit stretches, and the button keeps its own width.
    lay->addWidget(edit_, 1);
    lay->addWidget(button_);
    button_->setText(QStringLiteral("…"));
    // The button takes no focus, and the widget passes focus to the edit, so the keyboard stays in
    // the text.
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    connect(button_, &QToolButton::clicked, this, &DbButtonEdit::buttonClicked);
}

// ---------------------------------------------------------------- factory

QWidget* createFieldControl(data::Dataset& ds, const data::FieldDef& field, QWidget* parent) {
    QWidget* w = nullptr;
    DataControl* c = nullptr;
    // Sets both the widget pointer and the control pointer from the one new control.
    auto make = [&](auto* control) {
        w = control;
        c = control;
    };
    switch (field.kind) {
    case FieldKind::String: make(new DbLineEdit(parent)); break;
    case FieldKind::Integer: make(new DbSpinBox(parent)); break;
    case FieldKind::Float: make(new DbDoubleSpinBox(parent)); break;
    case FieldKind::Boolean: make(new DbCheckBox(parent)); break;
    case FieldKind::Date: make(new DbDateEdit(parent)); break;
    case FieldKind::DateTime: make(new DbDateTimeEdit(parent)); break;
    case FieldKind::TextBlob: make(new DbMemo(parent)); break;
    // Binary fields get no control, and nothing is bound.
    case FieldKind::Blob: return nullptr;
    }
    // Binds by the field's name, so the control shows the current row at once.
    c->bind(&ds, qstr(field.name));
    return w;
}

}  // namespace vx::dataui
