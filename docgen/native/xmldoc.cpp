#include "docgen/native/xmldoc.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "docgen/error.h"

namespace vx::docgen::native {

pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren) {
    if (!skipChildren && n.first_child()) return n.first_child();
    while (n && n != root) {
        if (n.next_sibling()) return n.next_sibling();
        n = n.parent();
    }
    return {};
}

void checkDepth(const pugi::xml_document& doc, int maxDepth) {
    int depth = 0;
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (n.first_child()) {
            n = n.first_child();
            if (++depth > maxDepth) throw Error("Файл шаблона повреждён: слишком глубокая вложенность XML");
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n) n = n.next_sibling();
    }
}

void parseXml(pugi::xml_document& doc, const std::string& data, const char* part) {
    // No DOCTYPE processing: pugixml never expands declared entities.
    auto res = doc.load_buffer(data.data(), data.size(),
                               pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                               pugi::encoding_utf8);
    if (!res)
        throw Error(std::string("Файл шаблона повреждён: ошибка XML в ") + part + ": " + res.description());
    checkDepth(doc, 400);
}

std::string saveXml(const pugi::xml_document& doc) {
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw, pugi::encoding_utf8);
    return os.str();
}

std::string prefixFor(pugi::xml_node element, const char* uri, const char* fallback) {
    for (auto a : element.attributes()) {
        std::string_view n = a.name();
        if (std::string_view(a.value()) != uri) continue;
        if (n == "xmlns") return "";
        if (n.substr(0, 6) == "xmlns:") return std::string(n.substr(6)) + ":";
    }
    return std::string(fallback) + ":";
}

XmlBookmarkModel::XmlBookmarkModel(const XmlTraits& traits, pugi::xml_node root) : t_(traits), root_(root) {
    collect();
}

void XmlBookmarkModel::collect() {
    std::unordered_map<std::string, size_t> open;
    for (pugi::xml_node n = root_.first_child(); n;) {
        if (t_.skipSubtree(n)) {
            n = nextInOrder(n, root_, true);
            continue;
        }
        std::string key, name;
        switch (t_.marker(n, key, name)) {
        case XmlTraits::Marker::Start:
            open[key] = marks_.size();
            marks_.push_back({key, name, n, {}, false});
            break;
        case XmlTraits::Marker::Collapsed:
            marks_.push_back({key, name, n, n, true});
            break;
        case XmlTraits::Marker::End: {
            auto it = open.find(key);
            if (it != open.end()) {
                marks_[it->second].end = n;
                open.erase(it);
            }
            break;
        }
        case XmlTraits::Marker::None: break;
        }
        n = nextInOrder(n, root_, false);
    }
}

void XmlBookmarkModel::measure() {
    text_.clear();
    std::unordered_map<pugi::xml_node_struct*, std::vector<std::pair<size_t, bool>>> at;  // node -> (mark, isStart)
    for (size_t i = 0; i < marks_.size(); ++i) {
        at[marks_[i].start.internal_object()].push_back({i, true});
        if (marks_[i].end) at[marks_[i].end.internal_object()].push_back({i, false});
    }
    bool paraSeen = false;
    for (pugi::xml_node n = root_.first_child(); n;) {
        if (t_.skipSubtree(n)) {
            n = nextInOrder(n, root_, true);
            continue;
        }
        if (t_.isParagraph(n)) {
            if (paraSeen) text_ += '\n';
            paraSeen = true;
        }
        if (auto it = at.find(n.internal_object()); it != at.end()) {
            for (auto [i, isStart] : it->second) {
                if (isStart) marks_[i].from = marks_[i].to = text_.size();
                if (!isStart || marks_[i].collapsed) marks_[i].to = text_.size();
            }
        }
        bool leaf = t_.leafText(n, text_);
        n = nextInOrder(n, root_, leaf);
    }
    // A start without an end covers nothing.
    for (auto& m : marks_)
        if (!m.end || m.to < m.from) m.to = m.from;
    measured_ = true;
}

std::string XmlBookmarkModel::text(int i) {
    if (!measured_) measure();
    const Mark& m = marks_.at(i);
    return text_.substr(m.from, m.to - m.from);
}

std::string XmlBookmarkModel::wholeText() {
    if (!measured_) measure();
    return text_;
}

namespace {
pugi::xml_node enclosingParagraph(const XmlTraits& t, pugi::xml_node n, pugi::xml_node root) {
    for (; n && n != root; n = n.parent())
        if (t.isParagraph(n)) return n;
    return {};
}
}  // namespace

void XmlBookmarkModel::orderMarkersAt(pugi::xml_node at, pugi::xml_node ownStart, pugi::xml_node ownEnd) {
    // Markers side by side sit at one point of the text; text later written
    // there must land as the word processor puts it: after bookmarks that end
    // there, before bookmarks that start there. Reordering them changes no
    // bookmark's text.
    std::string key, name;
    auto isMarker = [&](pugi::xml_node n) { return n && t_.marker(n, key, name) != XmlTraits::Marker::None; };
    if (!isMarker(at)) return;
    pugi::xml_node first = at, last = at;
    while (isMarker(first.previous_sibling())) first = first.previous_sibling();
    while (isMarker(last.next_sibling())) last = last.next_sibling();
    if (first == last) return;
    std::unordered_map<pugi::xml_node_struct*, size_t> owner;
    for (size_t k = 0; k < marks_.size(); ++k) {
        owner[marks_[k].start.internal_object()] = k;
        if (marks_[k].end) owner[marks_[k].end.internal_object()] = k;
    }
    std::vector<pugi::xml_node> run;
    for (pugi::xml_node n = first;; n = n.next_sibling()) {
        run.push_back(n);
        if (n == last) break;
    }
    auto inRun = [&](pugi::xml_node n) { return std::find(run.begin(), run.end(), n) != run.end(); };
    std::vector<pugi::xml_node> ends, empties, own, starts;
    for (auto n : run) {
        auto it = owner.find(n.internal_object());
        if (n == ownStart || n == ownEnd) {
            own.push_back(n);
        } else if (it == owner.end()) {
            empties.push_back(n);
        } else {
            const Mark& o = marks_[it->second];
            bool empty = o.collapsed || (o.end && inRun(o.start) && inRun(o.end));
            if (empty) empties.push_back(n);
            else (t_.marker(n, key, name) == XmlTraits::Marker::End ? ends : starts).push_back(n);
        }
    }
    pugi::xml_node parent = first.parent(), after = last.next_sibling();
    for (auto* group : {&ends, &empties, &own, &starts})
        for (auto n : *group) after ? parent.insert_move_before(n, after) : parent.append_move(n);
}

void XmlBookmarkModel::setText(int i, std::string_view value) {
    if (!measured_) measure();
    if (marks_.at(i).from == marks_.at(i).to && marks_[i].end && marks_[i].start.parent() == marks_[i].end.parent())
        orderMarkersAt(marks_[i].start, marks_[i].start, marks_[i].end);
    const size_t from = marks_[i].from, to = marks_[i].to;
    // Bookmarks that lie wholly inside the replaced text go with it, as in the word processor.
    std::vector<size_t> inside;
    for (size_t k = 0; k < marks_.size(); ++k) {
        const Mark& o = marks_[k];
        if (k == static_cast<size_t>(i) || !o.end) continue;
        bool gone = o.from == o.to ? o.from > from && o.from < to
                                   : o.from >= from && o.to <= to && (o.from > from || o.to < to);
        if (gone) inside.push_back(k);
    }
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        Mark& o = marks_[*it];
        if (o.end != o.start) o.end.parent().remove_child(o.end);
        o.start.parent().remove_child(o.start);
        marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(*it));
        if (*it < static_cast<size_t>(i)) --i;
    }
    Mark& m = marks_.at(i);
    measured_ = false;
    if (m.collapsed) {
        auto [s, e] = t_.expandCollapsed(m.start);
        m.start = s;
        m.end = e;
        m.collapsed = false;
    }
    if (!m.end) m.end = t_.makeEnd(m.start, m.key);
    pugi::xml_node S = m.start, E = m.end;

    // Everything between the markers, in document order.
    std::vector<pugi::xml_node> leaves, markers;
    pugi::xml_node firstBlockPara;
    bool reached = false;
    std::string scratch;
    for (pugi::xml_node n = nextInOrder(S, root_, true); n; ) {
        if (n == E) {
            reached = true;
            break;
        }
        if (t_.skipSubtree(n)) {
            n = nextInOrder(n, root_, true);
            continue;
        }
        if (!firstBlockPara && t_.isParagraph(n)) firstBlockPara = n;
        std::string key, name;
        if (t_.marker(n, key, name) != XmlTraits::Marker::None) markers.push_back(n);
        scratch.clear();
        bool leaf = t_.leafText(n, scratch);
        if (leaf) leaves.push_back(n);
        n = nextInOrder(n, root_, leaf);
    }
    if (reached) {
        // Empty bookmarks at the start of the replaced text stay at its start:
        // the new text comes after them, as it does in the word processor.
        std::unordered_map<pugi::xml_node_struct*, size_t> owner;
        for (size_t k = 0; k < marks_.size(); ++k) {
            owner[marks_[k].start.internal_object()] = k;
            if (marks_[k].end) owner[marks_[k].end.internal_object()] = k;
        }
        std::vector<pugi::xml_node> kept;
        for (auto mk : markers) {
            auto it = owner.find(mk.internal_object());
            if (it == owner.end() || it->second == static_cast<size_t>(i)) continue;
            const Mark& o = marks_[it->second];
            if (o.from == o.to && o.from == from && mk.parent() == S.parent()) S.parent().insert_move_before(mk, S);
            else kept.push_back(mk);
        }
        markers = std::move(kept);
    }
    if (!reached) {
        // End before start: treat as collapsed at the start.
        leaves.clear();
        markers.clear();
        firstBlockPara = {};
        S.parent().insert_move_after(E, S);
    }

    pugi::xml_node formatFrom;
    for (auto l : leaves) {
        scratch.clear();
        if (t_.leafText(l, scratch) && !scratch.empty()) {
            formatFrom = l;
            break;
        }
    }
    if (!formatFrom && !leaves.empty()) formatFrom = leaves.front();
    if (!formatFrom) {
        // Collapsed: take the formatting of the text just before the bookmark.
        for (pugi::xml_node p = S.previous_sibling(); p; p = p.previous_sibling()) {
            scratch.clear();
            if (t_.leafText(p, scratch)) {
                formatFrom = p;
                break;
            }
        }
    }

    pugi::xml_node P1 = enclosingParagraph(t_, S, root_);
    pugi::xml_node P2 = enclosingParagraph(t_, E, root_);
    if (P1) {
        t_.insertContent(S.parent(), S, formatFrom, value);
    } else {
        // A block-level start: the text goes into the first paragraph it covers.
        if (!firstBlockPara) firstBlockPara = t_.newParagraph(S.parent(), S);
        t_.insertContent(firstBlockPara, t_.contentStart(firstBlockPara), formatFrom, value);
        P1 = firstBlockPara;
    }
    for (auto l : leaves) l.parent().remove_child(l);

    if (P2 && P1 != P2 && P1.parent() == P2.parent()) {
        // Replacing text across paragraphs joins them, as a word processor does.
        for (auto mk : markers)
            if (enclosingParagraph(t_, mk, root_) != P1 && enclosingParagraph(t_, mk, root_) != P2)
                P1.append_move(mk);
        std::vector<pugi::xml_node> rest;
        for (auto c : P2.children())
            if (!t_.isParagraphProps(c)) rest.push_back(c);
        for (auto c : rest) P1.append_move(c);
        std::vector<pugi::xml_node> between;
        for (auto s = P1.next_sibling(); s && s != P2; s = s.next_sibling()) between.push_back(s);
        for (auto s : between) s.parent().remove_child(s);
        P2.parent().remove_child(P2);
    } else if (P2 && P1 != P2) {
        // Across table cells or other structure: keep the structure, move the
        // end marker next to the new text so the bookmark covers exactly it.
        pugi::xml_node last = S;
        for (auto c = S.next_sibling(); c && c != E; c = c.next_sibling()) last = c;
        if (E.parent() != S.parent()) S.parent().insert_move_after(E, last);
    }
    // Starts of other bookmarks that were inside the replaced text now sit
    // at its end, next to this end marker.
    orderMarkersAt(E, {}, {});
    t_.keepSpaceAfter(E, root_);
}

}  // namespace vx::docgen::native
