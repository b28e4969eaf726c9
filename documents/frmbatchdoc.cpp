/*
 * A dialog that creates many documents from one template and a CSV table, one document per table
 * row. The user picks a template (its fields are loaded from dm_), a table, a catalogue and a name
 * pattern, and can also ask for files in a folder. Each choice refreshes a preview: the first
 * rows, the columns that match no template field and the fields that no column fills.
 * actCreateExecute maps each field to a column, stores every row through dm_.CreateDocWithValues
 * while a cancellable progress dialog runs, reopens the main lists and reports counts and
 * failures. showBatchDocs and actSaveDocPdfExecute are the main window's entry points.
 */
#include "documents/frmbatchdoc.h"

#include "documents/docactions.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <filesystem>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/documents.h"
#include "dataui/report.h"
#include "docgen/batch.h"
#include "docgen/native/native.h"
#include "documents/frmedtdoc.h"
#include "references/gridref.h"
#include "references/treeref.h"

namespace vx::docs {

namespace {

// Shorthand for the std::string to QString conversion used throughout the dialog.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Only the preview grid is limited to this many rows; the summary counts and the ragged count
// cover the whole table.
constexpr int kPreviewRows = 10;
// TBL_DOC.DOC_NAME holds 255 characters.
constexpr int kNameChars = 255;

// Lives for its enclosing block; the destructor restores the cursor even when the block is left by
// an exception.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Braces of a template's name are literal in a pattern.
QString escapedForPattern(const std::string& s) {
    // Each brace is doubled, so a template named "Act {A}" becomes "Act {{A}}" and is not read as
    // a column placeholder.
    QString out = q(s);
    out.replace(QLatin1Char('{'), QStringLiteral("{{")).replace(QLatin1Char('}'), QStringLiteral("}}"));
    return out;
}

}  // namespace

TFrmBatchDoc::TFrmBatchDoc(QWidget* owner, data::TDM& dm) : TFrmBase(owner), dm_(dm) {
    setObjectName(QStringLiteral("FrmBatchDoc"));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/document-new-symbolic.svg")).pixmap(32, 32));
    auto* grid = new QGridLayout(body());
    auto label = [this](const char* name) {
        auto* l = new QLabel(body());
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(body());
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto button = [this](const char* name) {
        auto* b = new QPushButton(body());
        b->setObjectName(QLatin1String(name));
        // Stops these buttons from becoming the dialog's default button, which Enter in the
        // pattern field would otherwise press.
        b->setAutoDefault(false);
        return b;
    };
    lblTemplate = label("lblTemplate");
    edtTemplate = edit("edtTemplate", true);
    btnTemplate = button("btnTemplate");
    lblTable = label("lblTable");
    edtTable = edit("edtTable", true);
    btnTable = button("btnTable");
    lblFolder = label("lblFolder");
    edtFolder = edit("edtFolder", true);
    btnFolder = button("btnFolder");
    lblPattern = label("lblPattern");
    edtPattern = edit("edtPattern", false);
    lblPatternHint = label("lblPatternHint");
    lblPatternHint->setWordWrap(true);
    chkFiles = new QCheckBox(body());
    chkFiles->setObjectName(QStringLiteral("chkFiles"));
    edtOutDir = edit("edtOutDir", true);
    btnOutDir = button("btnOutDir");
    lblFormat = label("lblFormat");
    cmbFormat = new QComboBox(body());
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    // The item order must match the index mapping in actCreateExecute: 0 Document, 1 PDF, 2 both.
    // retranslate fills the texts of items 0 and 2.
    cmbFormat->addItems({QString(), QStringLiteral("PDF"), QString()});

    int row = 0;
    // Rows 0 to 2 each hold a label, a read-only edit and its choose button in columns 0 to 2.
    for (auto [l, e, b] : {std::tuple{lblTemplate, edtTemplate, btnTemplate}, std::tuple{lblTable, edtTable, btnTable},
                           std::tuple{lblFolder, edtFolder, btnFolder}}) {
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        grid->addWidget(b, row, 2);
        ++row;
    }
    grid->addWidget(lblPattern, row, 0);
    grid->addWidget(edtPattern, row, 1, 1, 2);
    ++row;
    // The hint sits under the pattern edit and spans the edit and button columns.
    grid->addWidget(lblPatternHint, row, 1, 1, 2);
    ++row;
    grid->addWidget(chkFiles, row, 0);
    grid->addWidget(edtOutDir, row, 1);
    grid->addWidget(btnOutDir, row, 2);
    ++row;
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(lblFormat);
    formatRow->addWidget(cmbFormat);
    formatRow->addStretch(1);
    grid->addLayout(formatRow, row, 1, 1, 2);
    ++row;

    lblPreview = label("lblPreview");
    QFont bold = lblPreview->font();
    bold.setBold(true);
    lblPreview->setFont(bold);
    grid->addWidget(lblPreview, row++, 0, 1, 3);
    grdPreview = new QTableWidget(body());
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setWordWrap(false);
    grdPreview->setMinimumHeight(200);
    grid->addWidget(grdPreview, row++, 0, 1, 3);
    // row - 1 is the preview grid's row, so the grid takes the spare height when the window grows.
    grid->setRowStretch(row - 1, 1);
    lblSummary = label("lblSummary");
    lblUnmatched = label("lblUnmatched");
    lblUnfilled = label("lblUnfilled");
    for (QLabel* l : {lblSummary, lblUnmatched, lblUnfilled}) {
        l->setWordWrap(true);
        grid->addWidget(l, row++, 0, 1, 3);
    }
    grid->setColumnStretch(1, 1);

    actCreate = new QAction(this);
    actCreate->setObjectName(QStringLiteral("actCreate"));
    addAction(actCreate);
    btnCreate = new QPushButton(this);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnCreate->setAutoDefault(false);
    btnCreate->setIcon(QIcon(QStringLiteral(":/icons/document-new-symbolic.svg")));
    bottomBar()->insertWidget(1, btnCreate);
    // The button triggers the action, and the action's text changes are copied to the button, so
    // retranslate only sets actCreate's text.
    connect(btnCreate, &QPushButton::clicked, actCreate, &QAction::trigger);
    connect(actCreate, &QAction::changed, btnCreate, [this] { btnCreate->setText(actCreate->text()); });
    connect(actCreate, &QAction::triggered, this, [this] { guarded(this, &TFrmBatchDoc::actCreateExecute); });
    connect(btnTemplate, &QPushButton::clicked, this, [this] { guarded(this, &TFrmBatchDoc::btnTemplateClick); });
    connect(btnTable, &QPushButton::clicked, this, [this] { guarded(this, &TFrmBatchDoc::btnTableClick); });
    connect(btnFolder, &QPushButton::clicked, this, [this] { guarded(this, &TFrmBatchDoc::btnFolderClick); });
    connect(btnOutDir, &QPushButton::clicked, this, [this] { guarded(this, &TFrmBatchDoc::btnOutDirClick); });
    // The output folder and format controls are enabled only while chkFiles is checked. The direct
    // call below sets the starting state before any toggle happens.
    auto filesShown = [this] {
        for (QWidget* w : std::initializer_list<QWidget*>{edtOutDir, btnOutDir, lblFormat, cmbFormat})
            w->setEnabled(chkFiles->isChecked());
    };
    connect(chkFiles, &QCheckBox::toggled, this, filesShown);
    filesShown();

    // New documents go to the catalogue the editor starts with.
    if (const auto folder = data::defaultFolderName(dm_)) setFolder(0, *folder);

    // Sets every text, then runs refreshPreview, which clears the summary labels while no table is
    // loaded.
    retranslate();
    // The base window fits itself to its contents on showing: room for a table.
    setMinimumSize(820, 640);
}

TFrmBatchDoc::~TFrmBatchDoc() = default;

// The base handler runs first; on a language change all texts are rebuilt and the preview is
// redrawn with the new language's labels.
void TFrmBatchDoc::changeEvent(QEvent* e) {
    TFrmBase::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) retranslate();
}

void TFrmBatchDoc::retranslate() {
    const QString title = L("Создать документы по таблице", "Кесте бойынша құжаттар жасау");
    setWindowTitle(title);
    Label1->setText(title);
    lblTemplate->setText(L("Шаблон документа:", "Құжат үлгісі:"));
    lblTable->setText(L("Таблица (CSV):", "Кесте (CSV):"));
    lblFolder->setText(L("Каталог:", "Бума:"));
    lblPattern->setText(L("Название документов:", "Құжаттардың атауы:"));
    lblPatternHint->setText(L("Вместо {Имя столбца} подставляется значение столбца, вместо {#} — номер строки.",
                              "{Баған аты} орнына бағанның мәні, {#} орнына жолдың нөмірі қойылады."));
    for (QPushButton* b : {btnTemplate, btnFolder, btnOutDir}) b->setText(L("Выбрать…", "Таңдау…"));
    btnTable->setText(L("Обзор…", "Шолу…"));
    chkFiles->setText(L("Записать файлы в папку:", "Файлдарды қалтаға жазу:"));
    lblFormat->setText(L("Формат файлов:", "Файлдардың пішімі:"));
    cmbFormat->setItemText(0, L("Документ", "Құжат"));
    cmbFormat->setItemText(2, L("Документ и PDF", "Құжат және PDF"));
    lblPreview->setText(L("Первые строки таблицы", "Кестенің алғашқы жолдары"));
    actCreate->setText(L("Создать", "Жасау"));
    actClose->setText(L("Закрыть", "Жабу"));
    // The summary and list labels are built from L() texts, so they are rebuilt here as well.
    refreshPreview();
}

// ---------------------------------------------------------------- choices

void TFrmBatchDoc::btnTemplateClick() {
    // Cancelling the chooser leaves the current template untouched.
    if (auto chosen = chooseDocTemplate(this, dm_)) setTemplate(chosen->first, chosen->second);
}

void TFrmBatchDoc::btnTableClick() {
    const std::string path = ui().openFile(
        LangStr("Выберите таблицу", "Кестені таңдаңыз"),
        {{LangStr("Таблицы CSV", "CSV кестелері"), "*.csv"}, {LangStr("Все файлы", "Барлық файлдар"), "*"}});
    // An empty path means the dialog was cancelled.
    if (!path.empty()) setTable(path);
}

void TFrmBatchDoc::btnFolderClick() {
    auto w = refs::TfrmReference::CreateParam<refs::TfrmGridRef>(
        this, *dm_.RST_REF_FOLDER, true, "Выберите папку для хранения документа", "ID", "", "FOLDER_NAME");
    w->setReferenceCaption(L("Выберите папку для хранения документа", "Құжатты сақтайтын буманы таңдаңыз"));
    const auto c = w->choose();
    // No choice, or one without a key or a name, keeps the current catalogue.
    if (!c || c->keys.empty() || c->values.empty()) return;
    setFolder(c->keys.front(), c->values.front());
}

void TFrmBatchDoc::btnOutDirClick() {
    const std::string dir =
        ui().chooseFolder(LangStr("Папка для файлов", "Файлдарға арналған қалта"), edtOutDir->text().toStdString());
    if (!dir.empty()) setOutputFolder(dir);
}

void TFrmBatchDoc::setTemplate(std::int64_t id, const std::string& name) {
    // fields_ and templateName_ are set before proposePattern and refreshPreview because both read
    // them.
    fields_ = dm_.TemplateFields(id);
    templateId_ = id;
    templateName_ = name;
    edtTemplate->setText(q(name));
    proposePattern();
    refreshPreview();
}

void TFrmBatchDoc::setTable(const std::string& path) {
    edtTable->setText(q(path));
    // The old table is dropped first, so a file that fails to read leaves no table. The preview is
    // then cleared before the error box appears.
    table_.reset();
    try {
        table_ = csv::readFile(path);
    } catch (const vx::Error& e) {
        refreshPreview();
        reportError(this, e);
        return;
    }
    proposePattern();
    refreshPreview();
}

void TFrmBatchDoc::setFolder(std::int64_t id, const std::string& name) {
    folderId_ = id;
    edtFolder->setText(q(name));
}

void TFrmBatchDoc::setOutputFolder(const std::string& path) {
    edtOutDir->setText(q(path));
    // Choosing a folder also checks chkFiles, and its toggled signal enables the folder and format
    // controls.
    chkFiles->setChecked(true);
}

// The template's name with the first column that fills one of its fields,
// while the user has not written a pattern of their own.
void TFrmBatchDoc::proposePattern() {
    // The text is replaced only while it is empty or still equals the last proposal. An edit by
    // the user makes it differ, so the edit is kept. Example: template "Act" and a first matching
    // column "Name" give "Act — {Name}"; with no table or no matching column only the escaped name
    // is proposed.
    if (!edtPattern->text().isEmpty() && edtPattern->text() != proposed_) return;
    QString p = escapedForPattern(templateName_);
    if (table_) {
        for (const auto& col : table_->header) {
            bool fills = false;
            for (const auto& f : fields_) fills = fills || docgen::BookmarkMatchesField(f.name, col);
            if (!fills) continue;
            QString c = q(col);
            c.replace(QLatin1Char('{'), QStringLiteral("{{")).replace(QLatin1Char('}'), QStringLiteral("}}"));
            p += QStringLiteral(" — {") + c + QLatin1Char('}');
            break;
        }
    }
    // Remembered so a later call can tell a proposal from the user's own text.
    proposed_ = p.trimmed();
    edtPattern->setText(proposed_);
}

void TFrmBatchDoc::refreshPreview() {
    // The grid is emptied completely on each call; items and headers are rebuilt below.
    grdPreview->clear();
    grdPreview->setRowCount(0);
    grdPreview->setColumnCount(0);
    if (!table_) {
        lblSummary->clear();
        lblUnmatched->clear();
        lblUnfilled->clear();
        return;
    }
    const auto& t = *table_;
    std::vector<docgen::BookmarkInfo> marks;
    for (const auto& f : fields_) marks.push_back({f.name, {}});
    // Marks carry only the field names; unmatchedColumns lists the header names that match none of
    // them.
    const docgen::ColumnMatch m = docgen::matchColumns(t.header, marks);
    const int rows = std::min<int>(kPreviewRows, static_cast<int>(t.rows.size()));
    grdPreview->setColumnCount(static_cast<int>(t.header.size()));
    grdPreview->setRowCount(rows);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (size_t c = 0; c < t.header.size(); ++c) {
        auto* h = new QTableWidgetItem(q(t.header[c]));
        // Columns are struck out only once a template is chosen; without one every column is shown
        // plainly.
        const bool unmatched = templateId_ != 0 && std::find(m.unmatchedColumns.begin(), m.unmatchedColumns.end(),
                                                             t.header[c]) != m.unmatchedColumns.end();
        if (unmatched) {
            QFont f = h->font();
            f.setStrikeOut(true);
            h->setFont(f);
            h->setForeground(grey);
            h->setToolTip(L("Нет такого поля в шаблоне", "Үлгіде мұндай өріс жоқ"));
        } else if (templateId_ != 0) {
            // The tooltip shows the matching field's text; if several fields match, the last one's
            // text is kept.
            for (const auto& fl : fields_)
                if (docgen::BookmarkMatchesField(fl.name, t.header[c])) h->setToolTip(q(fl.text));
        }
        grdPreview->setHorizontalHeaderItem(static_cast<int>(c), h);
    }
    for (int r = 0; r < rows; ++r) {
        const auto& row = t.rows[static_cast<size_t>(r)];
        // The row header shows the row's line number in the file, not its position in the grid.
        grdPreview->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(row.line)));
        const std::string ragged = csv::raggedMessage(t, row);
        // At most one cell per header column: surplus fields are not shown and missing ones leave
        // empty cells. A row with a ragged message is tinted and carries the message as its
        // tooltip.
        for (size_t c = 0; c < row.fields.size() && c < t.header.size(); ++c) {
            QString v = q(row.fields[c]);
            // Word wrap is off, so line breaks inside a value are shown as a visible mark.
            v.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            auto* item = new QTableWidgetItem(v);
            if (!ragged.empty()) {
                item->setBackground(QColor(255, 220, 220));
                item->setToolTip(q(ragged));
            }
            grdPreview->setItem(r, static_cast<int>(c), item);
        }
    }
    grdPreview->resizeColumnsToContents();
    // Fitted to content, then capped at 260 pixels so one long value cannot widen the grid.
    for (int c = 0; c < grdPreview->columnCount(); ++c)
        grdPreview->setColumnWidth(c, std::min(grdPreview->columnWidth(c), 260));

    int ragged = 0;
    // Counted over every row of the table, not only the previewed ones.
    for (const auto& row : t.rows) ragged += csv::raggedMessage(t, row).empty() ? 0 : 1;
    QString summary = L("Строк в таблице: %1.", "Кестедегі жолдар саны: %1.").arg(t.rows.size());
    if (ragged)
        summary +=
            QLatin1Char(' ') + L("Строк с неверным числом полей: %1.", "Өрістер саны қате жолдар: %1.").arg(ragged);
    lblSummary->setText(summary);
    // Without a template there is nothing to compare, so only the row summary is shown.
    if (templateId_ == 0) {
        lblUnmatched->clear();
        lblUnfilled->clear();
        return;
    }
    // Joins the names with commas, or gives the word for "none" when the list is empty.
    auto list = [](const std::vector<std::string>& v) {
        if (v.empty()) return L("нет", "жоқ");
        QStringList out;
        for (const auto& s : v) out << q(s);
        return out.join(QStringLiteral(", "));
    };
    std::vector<std::string> unfilled;
    for (const auto& f : fields_) {
        bool filled = false;
        for (const auto& col : t.header) filled = filled || docgen::BookmarkMatchesField(f.name, col);
        // A field with a text is listed as "name (text)", for example "F1 (Amount)"; one without a
        // text is listed by its name alone.
        if (!filled) unfilled.push_back(f.text.empty() ? f.name : f.name + " (" + f.text + ")");
    }
    lblUnmatched->setText(L("Столбцы, которых нет среди полей шаблона: %1", "Үлгі өрістерінде жоқ бағандар: %1")
                              .arg(list(m.unmatchedColumns)));
    lblUnfilled->setText(L("Поля шаблона, которые таблица не заполняет: %1", "Кесте толтырмайтын үлгі өрістері: %1")
                             .arg(list(unfilled)));
}

// ---------------------------------------------------------------- creating

void TFrmBatchDoc::actCreateExecute() {
    // Reset before the checks, so a refused run reports zero created documents.
    created_ = 0;
    if (templateId_ == 0) throw Error(LangStr("Выберите шаблон документа.", "Құжат үлгісін таңдаңыз."));
    if (!table_) throw Error(LangStr("Выберите файл таблицы.", "Кесте файлын таңдаңыз."));
    const bool files = chkFiles->isChecked();
    const std::string outDir = edtOutDir->text().toStdString();
    if (files && outDir.empty()) throw Error(LangStr("Выберите папку для файлов.", "Файлдар үшін қалтаны таңдаңыз."));
    const csv::Table& t = *table_;
    // Field of the template -> column of the table.
    docgen::BatchRun::Columns columns;
    std::vector<std::int64_t> fieldIds;
    // Each field takes the first column that matches it, and one column may fill several fields.
    // onRow pairs row.values[k] with fieldIds[k] by index, so both vectors are filled here in the
    // same order.
    for (const auto& f : fields_)
        for (size_t c = 0; c < t.header.size(); ++c)
            if (docgen::BookmarkMatchesField(f.name, t.header[c])) {
                columns.push_back({f.name, c});
                fieldIds.push_back(f.id);
                break;
            }
    if (columns.empty())
        throw Error(LangStr("Ни один столбец таблицы не совпадает с полями шаблона.",
                            "Кестенің бірде-бір бағаны үлгі өрістерімен сәйкес келмейді."));
    std::string pattern = edtPattern->text().trimmed().toStdString();
    // An empty pattern falls back to the template's name with its braces doubled, so every
    // document gets that name.
    if (pattern.empty()) pattern = escapedForPattern(templateName_).toStdString();
    docgen::BatchRun run(t, std::move(columns), pattern);
    if (files) {
        // The catalogue's template as a working copy the run removes.
        const inwords::Lang lang = inwords::langOfDoc(dm_.TemplateLang(templateId_));
        const std::string tplPath = docgen::safeTempPath(dm_.FTemp, templateName_, ".dot");
        docgen::native::writeFileBytes(tplPath, dm_.TemplateData(templateId_));
        BusyCursor busy;
        // The combo index picks the format through the 0, 1, 2 mapping set up in the constructor.
        const int format = cmbFormat->currentIndex();
        run.writeFiles(std::filesystem::path(outDir), tplPath, lang,
                       format == 0   ? docgen::BatchFormat::Document
                       : format == 1 ? docgen::BatchFormat::Pdf
                                     : docgen::BatchFormat::Both,
                       true);
    }

    const int total = run.rowCount();
    // The dialog appears at once and stays at its maximum until it is closed explicitly, because
    // both auto-close and auto-reset are off.
    QProgressDialog progress(L("Создание документов…", "Құжаттар жасалуда…"), L("Отмена", "Болдырмау"), 0, total, this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // progress_ points at this stack object only while the method runs. Forget's destructor clears
    // it on every exit, including an exception.
    progress_ = &progress;
    struct Forget {
        QProgressDialog*& p;
        ~Forget() { p = nullptr; }
    } forget{progress_};

    // The id of the last stored document, handed to reopenDocumentLists; it stays 0 when nothing
    // was stored.
    std::int64_t lastId = 0;
    // Whitespace is collapsed and trimmed, so "  Act   12 " becomes "Act 12". An empty result
    // falls back to the template's name, and the name is cut to kNameChars UTF-16 units.
    run.tidyName = [this](const std::string& expanded) {
        QString n = q(expanded).simplified();
        if (n.isEmpty()) n = q(templateName_);
        if (n.size() > kNameChars) n.truncate(kNameChars);
        return n.toStdString();
    };
    // Each document is stored with its values before its files are written.
    run.onRow = [&](const docgen::BatchRow& row) {
        std::vector<std::pair<std::int64_t, std::string>> values;
        for (size_t k = 0; k < row.values.size(); ++k) values.push_back({fieldIds[k], *row.values[k].value});
        // created_ grows only after the store returns, so a row that throws is not counted.
        lastId = dm_.CreateDocWithValues(templateId_, row.name, folderId_, values);
        ++created_;
    };
    run.stopRequested = [&] {
        // Events are processed here, so a click on Cancel reaches the dialog between rows.
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    run.afterRow = [&](int number) {
        // Tells listeners the running count and the table's row total after each row.
        progress.setValue(number);
        emit documentStored(created_, total);
    };
    run.run();
    // Closed by hand because auto-close is off.
    progress.close();

    std::vector<std::string> failures;
    for (const auto& f : run.failures()) {
        // Ragged failures carry their own text. Every other failure is prefixed with its line, for
        // example "Строка 7: ", and with a note when its document was stored but its file was not
        // written.
        if (f.kind == docgen::BatchFailure::Kind::Ragged) {
            failures.push_back(f.text);
            continue;
        }
        const std::string at = LangStr("Строка ", "") + std::to_string(f.line) + LangStr(": ", "-жол: ");
        failures.push_back(at +
                           (f.stored
                                ? LangStr("документ сохранён, файл не записан: ", "құжат сақталды, файл жазылмады: ")
                                : std::string()) +
                           f.text);
    }
    const bool cancelled = run.stopped();

    // The new documents appear in the main window's lists.
    try {
        // A failed reopen is reported, but the summary below is still shown.
        data::reopenDocumentLists(dm_, lastId);
    } catch (const vx::Error& e) { reportError(this, e); }

    std::string text = LangStr("Создано документов: ", "Жасалған құжаттар: ") + std::to_string(created_) +
                       LangStr(" из ", " / ") + std::to_string(total) + ".";
    if (cancelled) text += LangStr("\nСоздание прервано.", "\nЖасау тоқтатылды.");
    if (!failures.empty()) {
        text += LangStr("\nНе созданы или созданы не полностью:", "\nЖасалмағандар немесе толық жасалмағандар:");
        // At most 20 failures are listed. With 25 the message shows 20 lines and then "… и ещё 5".
        const size_t shown = std::min<size_t>(failures.size(), 20);
        for (size_t k = 0; k < shown; ++k) text += "\n" + failures[k];
        if (failures.size() > shown)
            text += "\n" + LangStr("… и ещё ", "… және тағы ") + std::to_string(failures.size() - shown);
    }
    // The warning icon is used whenever any row failed; a cancelled run without failures gets the
    // information icon.
    ui().messageBox(text, messageCaption(), failures.empty() ? MsgIcon::Information : MsgIcon::Warning, MsgButtons::Ok,
                    this);
}

// ---------------------------------------------------------------- main window

void showBatchDocs(QWidget* owner, data::TDM& dm) {
    try {
        // Errors raised while building or running the dialog are reported against the owner
        // window.
        TFrmBatchDoc w(owner, dm);
        w.exec();
    } catch (const vx::Error& e) { reportError(owner, e); }
}

void actSaveDocPdfExecute(QWidget* owner, data::TDM& dm) {
    try {
        // Without a current document nothing is asked or saved.
        if (data::currentDocumentId(dm) == 0) return;
        std::string file = ui().saveFile(LangStr("Сохранить как PDF", "PDF ретінде сақтау"),
                                         {{LangStr("Документы PDF", "PDF құжаттары"), "*.pdf"}},
                                         docgen::safeFileName(dm.RST_DOC->text("DOC_NAME")) + ".pdf", "pdf");
        if (file.empty()) return;
        // The extension is added only when missing, compared without case: "Act.PDF" is kept and
        // "Act" becomes "Act.pdf".
        if (!QString::fromStdString(file).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += ".pdf";
        std::vector<std::string> unreadable;
        {
            BusyCursor busy;
            // The busy cursor covers only the save; the unreadable fields are reported after it is
            // restored.
            unreadable = dm.SaveDocAs(file);
        }
        reportUnreadable(owner, unreadable);
    } catch (const vx::Error& e) { reportError(owner, e); }
}

}  // namespace vx::docs
