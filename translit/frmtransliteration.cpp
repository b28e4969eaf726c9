/*
 * Builds and runs the transliteration dialog on top of dataui::TFrmBase. It has a text tab with
 * the source editor above the result editor, and an ABC tab listing the letter table. Every
 * conversion reads the table afresh from dm_.RST_TRANSLITE, so edits to that dataset show up on
 * the next click. Text results go into the result editor and come back out as CR LF text for copy
 * and save. The document actions pick a file, run document.h's three steps with a cancellable
 * progress box, and open the new file; two free functions open the window modally or show the
 * current database document in Latin.
 */
#include "translit/frmtransliteration.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSaveFile>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/config.h"
#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/dm.h"
#include "data/dm/docconvert.h"
#include "translit/letters.h"

namespace vx::translit {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TFrmTransliteration::TFrmTransliteration(QWidget* parent, data::TDM& dm) : dataui::TFrmBase(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmTransliteration"));
    setWindowTitle(QStringLiteral("Transliteration"));
    Label1->setText(QStringLiteral("Transliteration"));
    setMinimumSize(720, 540);  // the base fits the window to its contents when shown

    auto* root = new QVBoxLayout(body());
    cxPageControl1 = new QTabWidget(body());
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    root->addWidget(cxPageControl1);

    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* l1 = new QVBoxLayout(cxTabSheet1);
    cxSplitter1 = new QSplitter(Qt::Vertical, cxTabSheet1);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    // Neither pane can be dragged down to zero height.
    cxSplitter1->setChildrenCollapsible(false);
    auto* top = new QWidget(cxSplitter1);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(QStringLiteral("Введите текст на казахском языке:"), top);
    Label2->setObjectName(QStringLiteral("Label2"));
    rcOriginal = new QTextEdit(top);
    rcOriginal->setObjectName(QStringLiteral("rcOriginal"));
    rcOriginal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tl->addWidget(Label2);
    tl->addWidget(rcOriginal, 1);
    auto* bottom = new QWidget(cxSplitter1);
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    Label3 = new QLabel(QStringLiteral("Результат транслитерации в новый алфавит:"), bottom);
    Label3->setObjectName(QStringLiteral("Label3"));
    rcTranslite = new QPlainTextEdit(bottom);
    rcTranslite->setObjectName(QStringLiteral("rcTranslite"));
    rcTranslite->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bl->addWidget(Label3);
    bl->addWidget(rcTranslite, 1);
    cxSplitter1->addWidget(top);
    cxSplitter1->addWidget(bottom);
    l1->addWidget(cxSplitter1);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("Transliteration"));

    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    auto* l2 = new QVBoxLayout(cxTabSheet2);
    // Starts with one row, which FormShow keeps as the empty top row before adding the letters
    // beneath it.
    ValueListEditor = new QTableWidget(1, 2, cxTabSheet2);
    ValueListEditor->setObjectName(QStringLiteral("ValueListEditor"));
    ValueListEditor->verticalHeader()->hide();
    // Each row is one text line high plus six pixels.
    ValueListEditor->verticalHeader()->setDefaultSectionSize(ValueListEditor->fontMetrics().height() + 6);
    ValueListEditor->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    l2->addWidget(ValueListEditor);
    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("ABC"));

    // Creates an action owned by the window, stores it through the reference and connects its
    // trigger to a member handler; the parameterless handlers ignore the checked flag.
    auto action = [this](QAction*& a, const char* name, const char* text, auto handler) {
        a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    };
    action(actCopyText, "actCopyText", "Копировать", &TFrmTransliteration::actCopyTextExecute);
    action(actSaveAs, "actSaveAs", "Сохранить", &TFrmTransliteration::actSaveAsExecute);
    action(actGetTransliteLat, "actGetTransliteLat", "Latin", &TFrmTransliteration::actGetTransliteLatExecute);
    action(actGetTransliteCyrillic, "actGetTransliteCyrillic", "Cyrillic",
           &TFrmTransliteration::actGetTransliteCyrillicExecute);
    // A button only triggers its action, and its caption follows the action's text whenever the
    // action changes.
    auto button = [this](QPushButton*& b, const char* name, QAction* a) {
        b = new QPushButton(a->text(), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [b, a] { b->setText(a->text()); });
    };
    button(cxButton1, "cxButton1", actCopyText);
    button(cxButton3, "cxButton3", actSaveAs);
    button(cxButton4, "cxButton4", actGetTransliteLat);
    button(cxButton2, "cxButton2", actGetTransliteCyrillic);
    // Copy and save take the first two places in the bar, then the document button takes index 2.
    bottomBar()->insertWidget(0, cxButton1);
    bottomBar()->insertWidget(1, cxButton3);
    actDocumentLat = new QAction(q(LangStr("В латиницу…", "Латын әліпбиіне…")), this);
    actDocumentLat->setObjectName(QStringLiteral("actDocumentLat"));
    connect(actDocumentLat, &QAction::triggered, this, [this] { convertDocument(Direction::ToLatin); });
    actDocumentCyrillic = new QAction(q(LangStr("В кириллицу…", "Кирилл әліпбиіне…")), this);
    actDocumentCyrillic->setObjectName(QStringLiteral("actDocumentCyrillic"));
    connect(actDocumentCyrillic, &QAction::triggered, this, [this] { convertDocument(Direction::ToCyrillic); });
    mnuDocument = new QMenu(this);
    mnuDocument->setObjectName(QStringLiteral("mnuDocument"));
    mnuDocument->addAction(actDocumentLat);
    mnuDocument->addAction(actDocumentCyrillic);
    btnDocument = new QPushButton(q(LangStr("Документ…", "Құжат…")), this);
    btnDocument->setObjectName(QStringLiteral("btnDocument"));
    btnDocument->setAutoDefault(false);
    btnDocument->setMenu(mnuDocument);
    bottomBar()->insertWidget(2, btnDocument);
    // After the stretch, before "Закрыть".
    bottomBar()->insertWidget(bottomBar()->count() - 1, cxButton4);
    // Inserted at count() - 1 again, so Cyrillic lands after Latin, both still before the last
    // widget.
    bottomBar()->insertWidget(bottomBar()->count() - 1, cxButton2);

    // The pop-up menu acts on whichever editor has the focus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each entry pairs one caption and shortcut with the same operation on both editor classes,
    // because QTextEdit and QPlainTextEdit declare these slots separately.
    struct Item {
        const char *name, *text;
        QKeySequence key;
        void (QTextEdit::*rich)();
        void (QPlainTextEdit::*plain)();
    };
    const Item items[] = {
        {"mnuCopy", "Копировать", QKeySequence(QStringLiteral("Ctrl+C")), &QTextEdit::copy, &QPlainTextEdit::copy},
        {"mnuCut", "Вырезать", QKeySequence(QStringLiteral("Ctrl+X")), &QTextEdit::cut, &QPlainTextEdit::cut},
        {"mnuPaste", "Вставить", QKeySequence(QStringLiteral("Ctrl+V")), &QTextEdit::paste, &QPlainTextEdit::paste},
        {"mnuSelectAll", "Выбрать все", QKeySequence(QStringLiteral("Ctrl+A")), &QTextEdit::selectAll,
         &QPlainTextEdit::selectAll},
        {"mnuUndo", "Назад", QKeySequence(QStringLiteral("Ctrl+Z")), &QTextEdit::undo, &QPlainTextEdit::undo},
    };
    for (const Item& it : items) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QLatin1String(it.name));
        a->setShortcut(it.key);
        a->setShortcutContext(Qt::WidgetShortcut);  // the editors handle the keys themselves
        // The entry is captured by value because the loop variable ends with each pass. The result
        // editor is used only while it has focus; otherwise the command goes to the source editor.
        connect(a, &QAction::triggered, this, [this, it] {
            if (rcTranslite->hasFocus()) (rcTranslite->*it.plain)();
            else (rcOriginal->*it.rich)();
        });
    }
    // Both editors open the same menu in place of their built-in one.
    for (QWidget* e : {static_cast<QWidget*>(rcOriginal), static_cast<QWidget*>(rcTranslite)}) {
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint& p) {
            // Focus moves first, so the handler's hasFocus test picks the editor that was
            // right-clicked.
            e->setFocus();
            PopupMenu1->exec(e->mapToGlobal(p));
        });
    }
}

// Runs after the base's own handling, so each showing starts with empty editors and a freshly read
// table.
void TFrmTransliteration::showEvent(QShowEvent* e) {
    dataui::TFrmBase::showEvent(e);
    FormShow();
}

void TFrmTransliteration::FormShow() {
    rcTranslite->clear();
    rcOriginal->clear();
    ValueListEditor->setHorizontalHeaderLabels(
        {q(LangStr("Написание (старое)", "Жазылуы (ескі)")), q(LangStr("Написание (новое)", "Жазылуы (жаңа)"))});
    // The designed empty row stays at the top; the table's rows follow it.
    ValueListEditor->setRowCount(1);
    // readLetters reopens the dataset, so the table shows its current rows. Example: 42 letters
    // give 43 rows, with the letters in rows 1 to 42 in ID order.
    const LetterTable t = readLetters(*dm_.RST_TRANSLITE);
    ValueListEditor->setRowCount(1 + static_cast<int>(t.rows().size()));
    int r = 1;
    for (const Letter& l : t.rows()) {
        ValueListEditor->setItem(r, 0, new QTableWidgetItem(q(l.original)));
        ValueListEditor->setItem(r, 1, new QTableWidgetItem(q(l.latin)));
        ++r;
    }
}

void TFrmTransliteration::showResult(const std::string& text) {
    // The editor keeps its own line ends; CR LF comes back on copy and save.
    QString s = q(text);
    // wholeText gave every line a CR LF end, so after this the editor holds only LF.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rcTranslite->setPlainText(s);
}

void TFrmTransliteration::actGetTransliteLatExecute() {
    // Each click reads the table again. toLatinShown normalises line ends, converts, and trims
    // whitespace from both ends.
    showResult(toLatinShown(readLetters(*dm_.RST_TRANSLITE), rcOriginal->toPlainText().toStdString()));
}

void TFrmTransliteration::actGetTransliteCyrillicExecute() {
    showResult(toCyrillicShown(readLetters(*dm_.RST_TRANSLITE), rcOriginal->toPlainText().toStdString()));
}

// Copy and save both use this, so the clipboard and the saved file get the same bytes, ending in
// CR LF.
std::string savedBytes(const QString& editorText) { return wholeText(editorText.toStdString()); }

void TFrmTransliteration::actCopyTextExecute() { ui().setClipboardText(savedBytes(rcTranslite->toPlainText())); }

void TFrmTransliteration::actSaveAsExecute() {
    // An empty name means the dialog was cancelled.
    const std::string file = ui().saveFile(LangStr("Сохранить как", "Басқаша сақтау"), {{"*.txt", "*.txt"}}, {}, "txt");
    if (file.empty()) return;
    // UTF-8: an 8-bit code page cannot hold the Kazakh letters.
    const std::string bytes = savedBytes(rcTranslite->toPlainText());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    QSaveFile f(q(file));
    // If opening, writing or committing fails, the error carries Qt's error text.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0 || !f.commit())
        throw vx::Error(LangStr("Не удалось сохранить файл ", "Файлды сақтау мүмкін болмады: ") + file + ": " +
                        f.errorString().toStdString());
}

namespace {
// Thrown from the progress callback; convertSource catches only InvalidUtf8 and docgen::Error, so
// it reaches convertDocument.
struct Stopped {};  // the user cancelled the progress box
}  // namespace

std::filesystem::path TFrmTransliteration::convertDocument(Direction d) {
    const std::string file = ui().openFile(
        LangStr("Документ для транслитерации", "Транслитерацияланатын құжат"),
        {{LangStr("Документы (*.docx, *.odt, *.rtf)", "Құжаттар (*.docx, *.odt, *.rtf)"), "*.docx;*.odt;*.rtf"}});
    if (file.empty()) return {};
    // The table, the paths and readSource's checks all come before the progress box, so an
    // oversized or wrongly named file fails before any box appears.
    const LetterTable table = readLetters(*dm_.RST_TRANSLITE);
    const std::filesystem::path in = utf8ToPath(file), out = convertedName(in, d);
    Source source = readSource(in, out);

    // Shown only when a large file takes a while.
    QProgressDialog box(q(LangStr("Преобразование документа ", "Құжат түрлендірілуде: ") + pathToUtf8(in.filename())),
                        q(LangStr("Отмена", "Болдырмау")), 0, 1000, this);
    box.setWindowTitle(windowTitle());
    box.setWindowModality(Qt::WindowModal);
    // The box appears only if the work is still running after 400 ms.
    box.setMinimumDuration(400);
    // With auto close and auto reset off, reaching 1000 neither hides nor resets the box; it stays
    // until box.close() below.
    box.setAutoClose(false);
    box.setAutoReset(false);
    std::string bytes;
    try {
        // Maps the share done onto the 0 to 1000 range: done = 0.25 shows as 250. Throwing Stopped
        // abandons the conversion.
        bytes = convertSource(table, d, std::move(source), [&](double done) {
            box.setValue(static_cast<int>(done * 1000));
            // Without this, the modal box could not repaint or receive the Cancel click while the
            // conversion runs on this thread.
            QCoreApplication::processEvents();
            if (box.wasCanceled()) throw Stopped{};
        });
    } catch (const Stopped&) {
        return {};  // nothing was written
    }
    // Closed before writing and opening, so the box does not linger over the opened document.
    box.close();
    writeResult(out, bytes);
    // A failed open still leaves the converted file in place, and the message tells the user where
    // it was saved.
    if (!ui().shellOpen(pathToUtf8(out)))
        throw vx::Error(LangStr("Документ сохранён как " + pathToUtf8(out) + ", но открыть его не удалось",
                                "Құжат " + pathToUtf8(out) + " болып сақталды, бірақ оны ашу мүмкін болмады"));
    return out;
}

void showTransliteration(QWidget* owner, data::TDM& dm) {
    // Created on the stack: exec blocks until the window closes, and the window is destroyed on
    // return.
    TFrmTransliteration w(owner, dm);
    w.exec();
}

void showDocumentInLatin(QWidget* /*owner*/, data::TDM& dm) {
    const data::Dataset& doc = *dm.RST_DOC;
    // Nothing happens unless the dataset is open, has a current row, and its ID is a non-zero
    // integer.
    if (!doc.active() || doc.currentRow() < 0) return;
    const db::Value id = doc.value("ID");
    if (const auto* i = std::get_if<std::int64_t>(&id); !i || *i == 0) return;
    const LetterTable table = readLetters(*dm.RST_TRANSLITE);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every exit, including an exception from
    // showDocConverted.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Each text piece goes through latinOf on its own.
    data::showDocConverted(dm, [&](const std::vector<std::string_view>& pieces) { return table.latinOf(pieces); });
}

}  // namespace vx::translit
