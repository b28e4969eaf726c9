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

    void FormShow();
    void actGetTransliteLatExecute();
    void actGetTransliteCyrillicExecute();
    void actCopyTextExecute();
    void actSaveAsExecute();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showResult(const std::string& text);
    data::TDM& dm_;
};

// The main window's "Transliteration": the window, modal, freed when closed.
void showTransliteration(QWidget* owner, data::TDM& dm);

// The bytes a saved result has: UTF-8 without a byte-order mark, lines ended by CR LF.
std::string savedBytes(const QString& editorText);

}  // namespace vx::translit
