/*
 * Keeps the documents-list filter in the per-user settings store and provides the window that
 * edits and applies it. DocFilter::load reads each key with a default, and save writes every key
 * and flushes. The window is filled from a DocFilter in its constructor, and settings() reads the
 * widgets back into one. The two "..." buttons open tree choosers that set a shown name and its
 * stored key together. Applying sets or disables three named conditions on the documents dataset,
 * opens it, reopens or opens the field dataset, and closes the window accepted.
 */
#include "documents/frmfilterdoc.h"

#include <QGridLayout>
#include <QSettings>
#include <QVBoxLayout>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "dataui/report.h"
#include "references/treeref.h"

namespace vx::docs {

namespace {
// Sentinel for the blank date: the constructor shows it when no date was saved, and dateEmpty()
// treats it as no date.
const QDate kNoDate(100, 1, 1);

// The user's settings store (organisation "vornex", application "doc"), group "uFilterDoc".
std::unique_ptr<QSettings> filterSettings() {
    // Each call builds a fresh store already inside the group, so load and save read and write the
    // same keys.
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vornex"),
                                         QStringLiteral("doc"));
    s->beginGroup(QStringLiteral("uFilterDoc"));
    return s;
}

// A named "..." tool button, used for both chooser buttons.
QToolButton* ellipsis(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    return b;
}
}  // namespace

DocFilter DocFilter::load() {
    auto s = filterSettings();
    DocFilter f;
    f.byTemplate = s->value(QStringLiteral("ChkTemplate"), false).toBool();
    f.byType = s->value(QStringLiteral("ChkType"), false).toBool();
    f.byDate = s->value(QStringLiteral("ChkDate"), false).toBool();
    f.templateName = s->value(QStringLiteral("EdtTemplate.Text")).toString().toStdString();
    f.typeName = s->value(QStringLiteral("EdtType.Text")).toString().toStdString();
    f.templateKey = s->value(QStringLiteral("EdtTemplate.Tag"), 0).toInt();
    f.typeKey = s->value(QStringLiteral("EdtType.Tag"), 0).toInt();
    // A missing or malformed value gives a null QDate, which the window shows as the blank date.
    f.date = QDate::fromString(s->value(QStringLiteral("EdtDate.Date")).toString(), Qt::ISODate);
    return f;
}

void DocFilter::save() const {
    auto s = filterSettings();
    s->setValue(QStringLiteral("ChkTemplate"), byTemplate);
    s->setValue(QStringLiteral("ChkType"), byType);
    s->setValue(QStringLiteral("ChkDate"), byDate);
    s->setValue(QStringLiteral("EdtTemplate.Text"), QString::fromStdString(templateName));
    s->setValue(QStringLiteral("EdtType.Text"), QString::fromStdString(typeName));
    s->setValue(QStringLiteral("EdtTemplate.Tag"), templateKey);
    s->setValue(QStringLiteral("EdtType.Tag"), typeKey);
    // A null date is stored as an empty string, which load() turns back into a null date.
    s->setValue(QStringLiteral("EdtDate.Date"), date.isValid() ? date.toString(Qt::ISODate) : QString());
    // Flushes now, before the store is destroyed at the end of this call.
    s->sync();
}

TFrmFilterDoc::TFrmFilterDoc(QWidget* owner, data::TDM& dm, const DocFilter& values) : TFrmBase(owner), dm_(dm) {
    setObjectName(QStringLiteral("FrmFilterDoc"));
    setWindowTitle(QStringLiteral("Фильтр"));
    Label1->setText(QStringLiteral("Фильтр"));
    auto* l = new QVBoxLayout(body());
    GroupBox1 = new QGroupBox(QStringLiteral("Параметры"), body());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(GroupBox1);
    ChkTemplate = new QCheckBox(QStringLiteral("Шаблон документа:"), GroupBox1);
    ChkTemplate->setObjectName(QStringLiteral("ChkTemplate"));
    ChkType = new QCheckBox(QStringLiteral("Тип документа:"), GroupBox1);
    ChkType->setObjectName(QStringLiteral("ChkType"));
    ChkDate = new QCheckBox(QStringLiteral("Дата создания от:"), GroupBox1);
    ChkDate->setObjectName(QStringLiteral("ChkDate"));
    EdtTemplate = new QLineEdit(GroupBox1);
    EdtTemplate->setObjectName(QStringLiteral("EdtTemplate"));
    EdtTemplate->setReadOnly(true);
    EdtTemplate->setMinimumWidth(320);
    EdtType = new QLineEdit(GroupBox1);
    EdtType->setObjectName(QStringLiteral("EdtType"));
    EdtType->setReadOnly(true);
    BtnTemplate = ellipsis("BtnTemplate", GroupBox1);
    BtnType = ellipsis("BtnType", GroupBox1);
    EdtDate = new dataui::BlankableDateEdit(GroupBox1);
    EdtDate->setObjectName(QStringLiteral("EdtDate"));
    g->addWidget(ChkTemplate, 0, 0);
    g->addWidget(EdtTemplate, 0, 1);
    g->addWidget(BtnTemplate, 0, 2);
    g->addWidget(ChkType, 1, 0);
    g->addWidget(EdtType, 1, 1);
    g->addWidget(BtnType, 1, 2);
    g->addWidget(ChkDate, 2, 0);
    g->addWidget(EdtDate, 2, 1, Qt::AlignLeft);
    g->setColumnStretch(1, 1);
    l->addWidget(GroupBox1);

    actApply = new QAction(QStringLiteral("Применить"), this);
    actApply->setObjectName(QStringLiteral("actApply"));
    addAction(actApply);
    // The apply button goes into the bottom band beside Button1, after the band's first item, and
    // keeps its caption in step with actApply.
    Button2 = new QPushButton(actApply->text(), Button1->parentWidget());
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, actApply, &QAction::trigger);
    connect(actApply, &QAction::changed, Button2, [this] { Button2->setText(actApply->text()); });
    static_cast<QBoxLayout*>(Button1->parentWidget()->layout())->insertWidget(1, Button2);
    actClose->setText(L("Закрыть", "Жабу"));

    // Each handler is run through vx::guarded with this window rather than being called directly.
    auto guarded = [this](void (TFrmFilterDoc::*fn)()) { return [this, fn] { vx::guarded(this, fn); }; };
    connect(actApply, &QAction::triggered, this, guarded(&TFrmFilterDoc::actApplyExecute));
    connect(BtnTemplate, &QToolButton::clicked, this, guarded(&TFrmFilterDoc::BtnTemplateClick));
    connect(BtnType, &QToolButton::clicked, this, guarded(&TFrmFilterDoc::BtnTypeClick));
    // Fixed size: the layout's own height, and at least 560 pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(560, 0)));
    ChkTemplate->setChecked(values.byTemplate);
    ChkType->setChecked(values.byType);
    ChkDate->setChecked(values.byDate);
    EdtTemplate->setText(QString::fromStdString(values.templateName));
    EdtType->setText(QString::fromStdString(values.typeName));
    FTemplateKey = values.templateKey;
    FTypeKey = values.typeKey;
    // A null saved date is shown as kNoDate, the blank state.
    EdtDate->setDate(values.date.isValid() ? values.date : kNoDate);
}

// Both the sentinel and an invalid date count as blank, so settings() leaves the date null and a
// load, show and settings() round trip keeps it null.
bool TFrmFilterDoc::dateEmpty() const { return EdtDate->date() == kNoDate || !EdtDate->date().isValid(); }

DocFilter TFrmFilterDoc::settings() const {
    DocFilter f;
    f.byTemplate = ChkTemplate->isChecked();
    f.byType = ChkType->isChecked();
    f.byDate = ChkDate->isChecked();
    f.templateName = EdtTemplate->text().toStdString();
    f.typeName = EdtType->text().toStdString();
    f.templateKey = FTemplateKey;
    f.typeKey = FTypeKey;
    if (!dateEmpty()) f.date = EdtDate->date();
    return f;
}

void TFrmFilterDoc::BtnTemplateClick() {
    // Tree chooser over all templates; a cancelled choice or one without values leaves both the
    // box and the key unchanged.
    auto w = refs::TfrmReference::CreateParam<refs::TfrmTreeRef>(
        this, *dm_.RST_REF_DOC_VIEW_ALL, true, "Выберите шаблон документа", "ID_TYPE", "ID_PARENT", "DOC_NAME");
    w->setReferenceCaption(L("Выберите шаблон документа", "Құжаттың қалыпы"));
    w->setColumnCaption(1, L("Шаблон", "Құжат"));
    const auto c = w->choose();
    if (!c || c->values.empty()) return;
    EdtTemplate->setText(QString::fromStdString(c->values.front()));
    // A type row carries the key 0, which matches no document.
    FTemplateKey = std::max<std::int32_t>(c->idField, 0);
}

void TFrmFilterDoc::BtnTypeClick() {
    // Unlike the template chooser, the key comes from the chosen keys, and nothing changes unless
    // both a key and a name came back.
    auto w = refs::TfrmReference::CreateParam<refs::TfrmTreeRef>(
        this, *dm_.RST_DOC_TYPE, true, "Выберите тип документа", "ID", "ID_PARENT", "DOC_TYPE");
    w->setReferenceCaption(L("Типы документов", "Құжаттардың үлгілері"));
    w->setColumnCaption(1, L("Тип документа", "Құжаттың үлгісі"));
    const auto c = w->choose();
    if (!c || c->keys.empty() || c->values.empty()) return;
    FTypeKey = c->keys.front();
    EdtType->setText(QString::fromStdString(c->values.front()));
}

void TFrmFilterDoc::actApplyExecute() {
    data::Dataset* doc = dm_.RST_DOC.get();
    // A checked box runs its named condition with its parameter and value, and an unchecked box
    // disables it. Example: template box checked with key 42 runs "templates" with TEMPLATE =
    // "42".
    auto set = [&](QCheckBox* on, const char* name, const char* param, const db::Value& v) {
        if (on->isChecked()) dm_.RunCondition(doc, false, v, name, param);
        else dm_.DisableCondition(doc, name, false);
    };
    set(ChkTemplate, "templates", "TEMPLATE", std::to_string(FTemplateKey));
    set(ChkType, "types", "TYP", std::to_string(FTypeKey));
    // From midnight of the chosen day; a blank date matches nothing.
    set(ChkDate, "dt", "DAT",
        dateEmpty()
            ? db::Value{}
            : db::Value{db::Timestamp{db::Date{EdtDate->date().year(), EdtDate->date().month(), EdtDate->date().day()},
                                      db::Time{}}});
    // RunCondition prepares without the values of conditions set before it.
    if (ChkTemplate->isChecked()) doc->setParamValue("TEMPLATE", std::to_string(FTemplateKey));
    if (ChkType->isChecked()) doc->setParamValue("TYP", std::to_string(FTypeKey));
    // The conditions set above take effect when the dataset is opened here.
    doc->open();
    data::Dataset& fields = *dm_.RST_DOC_FIELD;
    // The field dataset is read again too: reopened when already open, opened otherwise.
    if (fields.active()) fields.reopen();
    else fields.open();
    // The window closes accepted only after both datasets have been opened.
    accept();
}

}  // namespace vx::docs
