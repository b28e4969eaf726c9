#pragma once
// The transliteration window: source text, result, and the letter table.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "dataui/frmbase.h"
#include "translit/document.h"

namespace vx::data {
class TDM;
}

namespace vx::translit {

class TFrmTransliteration : public dataui::TFrmBase {
    Q_OBJECT
public:
    TFrmTransliteration(QWidget* parent, data::TDM& dm);

    QTabWidget* cxPageControl1;
    QWidget *cxTabSheet1, *cxTabSheet2;
    QLabel *Label2, *Label3;
    QTextEdit* rcOriginal;
    QSplitter* cxSplitter1;
    QPlainTextEdit* rcTranslite;
    QTableWidget* ValueListEditor;
    QPushButton *cxButton1, *cxButton3, *cxButton4, *cxButton2;
    QAction *actCopyText, *actSaveAs, *actGetTransliteLat, *actGetTransliteCyrillic;
    QMenu* PopupMenu1;
    // "Документ…": a chosen .docx, .odt or .rtf converted into a new file beside it.
    QPushButton* btnDocument;
    QMenu* mnuDocument;
    QAction *actDocumentLat, *actDocumentCyrillic;

    void FormShow();
    void actGetTransliteLatExecute();
    void actGetTransliteCyrillicExecute();
    void actCopyTextExecute();
    void actSaveAsExecute();
    // Asks for the file, writes "name (latin).ext" or "name (кирилл).ext"
    // beside it and opens that; returns it (empty when the user cancelled).
    std::filesystem::path convertDocument(Direction d);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showResult(const std::string& text);
    data::TDM& dm_;
};

// The main window's "Transliteration": the window, modal, freed when closed.
void showTransliteration(QWidget* owner, data::TDM& dm);

// The main window's "view in Latin": the current document filled, its text
// converted to Latin, then opened (nothing when no document is current).
void showDocumentInLatin(QWidget* owner, data::TDM& dm);

// The bytes a saved result has: UTF-8 without a byte-order mark, lines ended by CR LF.
std::string savedBytes(const QString& editorText);

}  // namespace vx::translit
