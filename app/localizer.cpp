/*
 * Loads language files (a signature line, then [sections] of key=value entries) and applies them
 * to windows. Each section is named after a window's class name without its namespace. Its keys,
 * written "Component.Property", set captions, hints, placeholders and empty-list texts. An entry
 * no widget takes goes to the window's setLocalizedText when it implements LocalizedTexts. Each
 * load bumps a generation counter and translates the top-level widgets. With auto-translate on, an
 * application event filter translates any window shown with an older generation stamp. The
 * RESOURCESTRINGS section answers text lookups by key.
 */
#include "app/localizer.h"

#include "core/lang.h"
#include "dataui/emptylist.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace vx::app {

QString windowClassName(const QObject* o) {
    // For example, "vx::app::TFrmMain" becomes "TFrmMain".
    QString n = QString::fromLatin1(o->metaObject()->className());
    const int p = n.lastIndexOf(QStringLiteral("::"));
    return p >= 0 ? n.mid(p + 2) : n;
}

TFreeLocalizer& TFreeLocalizer::instance() {
    // Created on the first call. From then on, resource-string lookups read the loaded file's
    // RESOURCESTRINGS section, and a missing key gives an empty string.
    static TFreeLocalizer* l = [] {
        auto* made = new TFreeLocalizer;  // lives as long as the process
        // Captions and other texts code asks for come from the loaded file.
        setResourceStrings([made](const std::string& key) {
            return made->resourceString(QString::fromStdString(key), QString()).toStdString();
        });
        return made;
    }();
    return *l;
}

namespace {
struct Options {
    bool humanize = false;
    // Each line-break marker defaults to a single backslash; the file's Humanized* keys replace
    // them.
    QString cr = QStringLiteral("\\"), crlf = QStringLiteral("\\"), lf = QStringLiteral("\\");
};

// 'text' with '' for a quote, #13 style character codes, joined by nothing or '+'.
QString unquote(const QString& v) {
    // For example, 'It''s'#13#10'ok' yields It's, a CR, an LF, then ok. An unterminated quote
    // takes the rest of the value, and characters outside quotes are skipped.
    QString out;
    int i = 0;
    const int n = v.size();
    while (i < n) {
        const QChar c = v[i];
        if (c == '\'') {
            ++i;
            while (i < n) {
                if (v[i] == '\'') {
                    if (i + 1 < n && v[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += v[i++];
            }
        } else if (c == '#') {
            ++i;
            int start = i;
            while (i < n && v[i].isDigit()) ++i;
            bool ok = false;
            const uint code = v.mid(start, i - start).toUInt(&ok);
            // A '#' without digits, #0, or a code past U+10FFFF adds nothing.
            if (ok && code > 0 && code < 0x110000)
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        } else {
            ++i;  // blanks and '+' between the pieces
        }
    }
    return out;
}

QString humanized(QString v, const Options& o) {
    // Markers are replaced CRLF first, then CR, then LF. With the defaults the first replacement
    // already turns every backslash into a newline: "a\b" becomes "a", newline, "b". Humanized
    // values are not unquoted.
    if (!o.crlf.isEmpty()) v.replace(o.crlf, QStringLiteral("\n"));
    if (!o.cr.isEmpty()) v.replace(o.cr, QStringLiteral("\n"));
    if (!o.lf.isEmpty()) v.replace(o.lf, QStringLiteral("\n"));
    return v;
}
}  // namespace

// Fails without touching out when the first line, trimmed, differs from kSignature. A leading
// byte-order mark is dropped and CRLF is treated as LF. Values are converted only after the whole
// file is read, so the Humanize keys apply to every value wherever they stand.
bool TFreeLocalizer::parse(const QByteArray& data, QHash<QString, Section>& out) {
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kSignature)) return false;
    Options opt;
    QHash<QString, QHash<QString, QString>> raw;
    QString section;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf('=');
        // Lines without '=' or starting with it are skipped.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // Only the line's ends are trimmed, so a value keeps blanks right after '='.
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("Humanize")) {
            opt.humanize = value.trimmed() == QLatin1String("1");
            continue;
        }
        if (key == QLatin1String("HumanizeDivider")) continue;
        if (key == QLatin1String("HumanizedCR")) {
            opt.cr = value;
            continue;
        }
        if (key == QLatin1String("HumanizedCRLF")) {
            opt.crlf = value;
            continue;
        }
        if (key == QLatin1String("HumanizedLF")) {
            opt.lf = value;
            continue;
        }
        // Keys before the first section are ignored. For a repeated key in one section the last
        // value wins.
        if (section.isEmpty()) continue;
        raw[section][key] = value;
    }
    out.clear();
    for (auto s = raw.cbegin(); s != raw.cend(); ++s)
        for (auto k = s.value().cbegin(); k != s.value().cend(); ++k)
            out[s.key()][k.key()] = opt.humanize ? humanized(k.value(), opt) : unquote(k.value());
    return true;
}

// The name is resolved against dir_. A failed open or parse keeps the current texts and
// generation.
bool TFreeLocalizer::loadLanguageFile(const QString& fileName) {
    QFile f(QDir(dir_).filePath(fileName));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QHash<QString, Section> parsed;
    if (!parse(f.readAll(), parsed)) return false;
    sections_ = std::move(parsed);
    ++generation_;
    // Every top-level widget is translated now, hidden ones too.
    for (QWidget* w : QApplication::topLevelWidgets()) translate(w);
    return true;
}

// Setting the same state again does nothing.
void TFreeLocalizer::setAutoTranslate(bool on) {
    if (on == auto_) return;
    auto_ = on;
    if (on) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool TFreeLocalizer::eventFilter(QObject* watched, QEvent* event) {
    // A window appearing for the first time since the last load takes the texts.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only windows are translated, and only when their stamp differs from the current
        // generation. Returning false lets the Show event proceed.
        if (w->isWindow() && w->property("vxLangGen").toInt() != generation_) translate(w);
    }
    return false;
}

namespace {
// Returns whether the property was applied; false sends the entry on to the window's
// setLocalizedText. "Caption" and "Text" are treated alike. A caption on a widget that is not a
// group box, button, label or window, such as a QLineEdit, returns false.
bool setText(QObject* o, const QString& prop, const QString& v) {
    const bool caption = prop == QLatin1String("Caption") || prop == QLatin1String("Text");
    const bool hint = prop == QLatin1String("Hint");
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (caption) a->setText(v);
        else if (hint) {
            a->setToolTip(v);
            a->setStatusTip(v);
        } else return false;
        return true;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        if (!caption) return false;
        m->setTitle(v);
        return true;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return false;
    if (prop == QLatin1String("EmptyText")) {
        // EmptyText sets only a direct EmptyListText child; without one the entry is not applied.
        auto* text = w->findChild<dataui::EmptyListText*>(QString(), Qt::FindDirectChildrenOnly);
        if (text) text->setText(v);
        return text != nullptr;
    }
    if (hint) {
        w->setToolTip(v);
        return true;
    }
    if (prop == QLatin1String("TextHint")) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setPlaceholderText(v);
            return true;
        }
        return false;
    }
    if (!caption) return false;
    if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(v);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(v);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(v);
    else if (w->isWindow()) w->setWindowTitle(v);
    else return false;
    return true;
}
}  // namespace

void TFreeLocalizer::translate(QWidget* window) const {
    // The stamp is set before the section lookup, so a window with no section is not tried again
    // until the next load.
    window->setProperty("vxLangGen", generation_);
    const auto s = sections_.constFind(windowClassName(window));
    if (s == sections_.cend()) return;
    auto* extra = dynamic_cast<LocalizedTexts*>(window);
    for (auto it = s->cbegin(); it != s->cend(); ++it) {
        const QString& path = it.key();
        // "actAbout.Caption" splits into component "actAbout" and property "Caption". A key
        // without a dot, or one naming the window itself, targets the window.
        const int dot = path.lastIndexOf('.');
        const QString comp = dot < 0 ? QString() : path.left(dot);
        const QString prop = dot < 0 ? path : path.mid(dot + 1);
        // findChild searches all descendants by object name; when none matches, target is null and
        // the entry goes to setLocalizedText.
        QObject* target = comp.isEmpty() || comp == window->objectName() ? window : window->findChild<QObject*>(comp);
        if (target && setText(target, prop, it.value())) continue;
        // Entries neither applied nor taken by a LocalizedTexts window are dropped.
        if (extra) extra->setLocalizedText(comp, prop, it.value());
    }
}

QString TFreeLocalizer::resourceString(const QString& key, const QString& fallback) const {
    // A missing section or key gives back the fallback.
    const auto s = sections_.constFind(QStringLiteral("RESOURCESTRINGS"));
    if (s == sections_.cend()) return fallback;
    return s->value(key, fallback);
}

}  // namespace vx::app
