#pragma once
// Applies a language file to the texts of windows. A file is a UTF-8 text whose
// first line is kSignature; "[Class]" opens the section of one window class;
// "component.Property=value" sets one text ("Caption", "Hint", "TextHint");
// a path without a component means the window itself. Values are quoted
// string expressions ('it''s' #13#10 'x') unless "Humanize=1" is given, in
// which case they are plain text with markers for line breaks.
#include <QHash>
#include <QObject>
#include <QString>

class QWidget;

namespace vx::app {

// Windows with texts that are not properties of a named child (grid column
// headers, tabs) take them here.
class LocalizedTexts {
public:
    virtual ~LocalizedTexts() = default;
    virtual bool setLocalizedText(const QString& component, const QString& property, const QString& value) = 0;
};

class TFreeLocalizer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSignature = "; Vornex Doc language file, version 1";

    static TFreeLocalizer& instance();

    void setAutoTranslate(bool on);
    bool autoTranslate() const { return auto_; }
    void setLanguageDir(const QString& dir) { dir_ = dir; }
    QString languageDir() const { return dir_; }
    // Loads and applies to every open window. False (previous texts kept) when
    // the file is missing, unreadable or lacks the signature.
    bool loadLanguageFile(const QString& fileName);
    void translate(QWidget* window) const;
    QString resourceString(const QString& key, const QString& fallback) const;

    using Section = QHash<QString, QString>;  // "component.Property" -> value
    // Parses a whole file; false when it lacks the signature.
    static bool parse(const QByteArray& data, QHash<QString, Section>& out);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFreeLocalizer() = default;
    QHash<QString, Section> sections_;
    QString dir_;
    bool auto_ = false;
    int generation_ = 0;
};

// Class name of a window without its namespace ("TFrmMain").
QString windowClassName(const QObject* o);

}  // namespace vx::app
