/*
 * Runs a small dialog that picks one document field for a template: its id lives in FIdField, and
 * choose returns it only when the dialog is accepted. The field is chosen through a grid reference
 * over RST_REF_FIELD; the name and description boxes just show what the chooser returned and stay
 * disabled. When RST_REF_DOC_FIELD is in insert state, the chooser opens by itself once, right
 * after the dialog first appears.
 */
#include "templates/frmedttemplatefield.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/lang.h"
#include "dataui/report.h"
#include "references/gridref.h"
#include "templates/dialogparts.h"

namespace vx::templates {

TFrmEdtTemplateField::TFrmEdtTemplateField(QWidget* owner, data::TDM& dm, const QString& title, std::int32_t idField,
                                           const QString& fieldName)
    : QDialog(owner), FIdField(idField), dm_(dm) {
    setObjectName(QStringLiteral("FrmEdtTemplateField"));
    setWindowTitle(QStringLiteral("Поле документа"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(makeHeader(this, Image1, Label1));

    // No caption; the action is reached through btnSelectField and FormShow.
    actSelectField = makeAction(this, "actSelectField", QString());
    actSave = makeAction(this, "actSave", QStringLiteral("Сохранить"));
    // actOk serves EnterAsOk and accepts like actSave.
    actOk = makeAction(this, "actOk", QString());
    actCancel = makeAction(this, "actCancel", QStringLiteral("Отменить"), QKeySequence(Qt::Key_Escape));
    connect(actSelectField, &QAction::triggered, this, [this] { actSelectFieldExecute(); });
    connect(actSave, &QAction::triggered, this, &QDialog::accept);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 8);
    Label2 = new QLabel(QStringLiteral("Выберите поле:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtField = new QLineEdit(this);
    edtField->setObjectName(QStringLiteral("edtField"));
    // Read-only, so the text changes only through the chooser and stays in step with FIdField.
    edtField->setReadOnly(true);
    btnSelectField = new QToolButton(this);
    btnSelectField->setObjectName(QStringLiteral("btnSelectField"));
    btnSelectField->setText(QStringLiteral("…"));
    connect(btnSelectField, &QToolButton::clicked, actSelectField, &QAction::trigger);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(1);
    fieldRow->addWidget(edtField, 1);
    fieldRow->addWidget(btnSelectField);
    Label3 = new QLabel(QStringLiteral("Имя поля в документе:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    edtFieldName = new QLineEdit(this);
    edtFieldName->setObjectName(QStringLiteral("edtFieldName"));
    Label4 = new QLabel(QStringLiteral("Описание поля:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    edtFieldText = new QLineEdit(this);
    edtFieldText->setObjectName(QStringLiteral("edtFieldText"));
    // These boxes only display what the chooser returned; disabled, they take no input.
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(edtFieldName),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(edtFieldText)})
        w->setEnabled(false);
    grid->addWidget(Label2, 0, 0);
    grid->addLayout(fieldRow, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(edtFieldName, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(edtFieldText, 2, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    buttons->addWidget(actionButton(this, "btnSave", actSave));
    buttons->addWidget(actionButton(this, "btnCancel", actCancel));
    outer->addLayout(buttons);
    setFixedSize(520, 230);

    enter_ = new EnterAsOk(this, actOk);
    // All widgets exist here, so Enter in any of them accepts.
    enter_->watchChildren();
    setTitle(title);
    // The name and description boxes stay empty until a choice is made.
    edtField->setText(fieldName);
}

std::optional<std::int32_t> TFrmEdtTemplateField::choose() {
    // Any result other than Accepted, e.g. Escape, gives no value; an accepted dialog returns
    // FIdField even if nothing new was chosen.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return FIdField;
}

void TFrmEdtTemplateField::setTitle(const QString& caption) {
    setWindowTitle(caption);
    Label1->setText(caption);
}

void TFrmEdtTemplateField::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // shown_ limits the automatic chooser to the first show.
    if (shown_) return;
    shown_ = true;
    // After the dialog is on screen, so the chooser opens over it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TFrmEdtTemplateField::FormShow() {
    // Only a new field row opens the chooser at once; an existing one waits for the button.
    if (dm_.RST_REF_DOC_FIELD->state() == data::DataState::Insert) actSelectField->trigger();
}

void TFrmEdtTemplateField::actSelectFieldExecute() {
    // Grid chooser over RST_REF_FIELD keyed by ID, with no parent column, showing FIELD_NAME.
    auto chooser = refs::TfrmReference::CreateParam<refs::TfrmGridRef>(this, *dm_.RST_REF_FIELD, true,
                                                                       "Поля документов", "ID", "", "FIELD_NAME");
    chooser->setReferenceCaption(L("Поля документов", "Құжаттың аялары"));
    chooser->setColumnCaption(1, L("Имя поля в документе", "Құжаттағы аяның аталуы"));
    chooser->setColumnCaption(2, L("Описание поля", "Аяны сипаттау"));
    chooser->setColumnCaption(3, L("Пример заполнения поля", "Аяны толтыру мысалы"));
    chooser->setColumnCaption(4, L("Сортировка", "Сұрыптау"));
    const auto c = chooser->choose();
    // Cancel or an empty choice keeps the current field and texts.
    if (!c || c->keys.empty()) return;
    FIdField = c->keys.front();
    edtField->setText(c->values.empty() ? QString() : QString::fromStdString(c->values.front()));
    const auto& data = c->data;
    // data is read by position: index 1 fills the name box and index 2 the description; a shorter
    // row clears the box.
    edtFieldName->setText(data.size() > 1 ? QString::fromStdString(data[1]) : QString());
    edtFieldText->setText(data.size() > 2 ? QString::fromStdString(data[2]) : QString());
}

}  // namespace vx::templates
