/*
 * Parses and saves the XML parts of word-processing packages, and keeps the bookmarks of one story
 * of such a tree, learning the format only through an XmlTraits object. XmlBookmarkModel first
 * collects start, end and collapsed markers in document order and drops duplicate names. It then
 * answers reads in one of two ways: measure() walks the whole story into text_ with from/to
 * offsets, while segment() cuts the text at paragraphs and keeps the segment lengths in a Fenwick
 * tree. setText() uses the segments and afterwards walks again only the paragraphs it touched,
 * clearing measured_ so the next text() reads the whole story again. checkPositions() compares the
 * two ways.
 */
#include "docgen/native/xmldoc.h"

#include <algorithm>
#include <unordered_map>

#include "docgen/error.h"

namespace vx::docgen::native {

// Pre-order step: into the first child unless skipped, else to the next sibling, climbing parents
// until one has a sibling; reaching root (or running out of parents) yields a null node.
pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren) {
    if (!skipChildren && n.first_child()) return n.first_child();
    while (n && n != root) {
        if (n.next_sibling()) return n.next_sibling();
        n = n.parent();
    }
    return {};
}

// Iterative walk, so a deep file cannot overflow the call stack: depth rises on each descent and
// falls on each climb, and the first descent past maxDepth throws.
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

// parse_ws_pcdata keeps text nodes made only of white space, so a run holding a single space
// survives; parse_declaration keeps the XML declaration so saving writes it back.
void parseXml(pugi::xml_document& doc, const std::string& data, const char* part) {
    // No DOCTYPE processing: pugixml never expands declared entities.
    auto res =
        doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                        pugi::encoding_utf8);
    if (!res) throw Error(std::string("Файл шаблона повреждён: ошибка XML в ") + part + ": " + res.description());
    checkDepth(doc, 400);
}

// The parser writes into buffer and the document's names and values point into it, so the caller
// keeps buffer alive and unmoved while doc is used.
void parseXmlInPlace(pugi::xml_document& doc, std::string& buffer, const char* part) {
    auto res = doc.load_buffer_inplace(buffer.data(), buffer.size(),
                                       pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                                       pugi::encoding_utf8);
    if (!res) throw Error(std::string("Файл шаблона повреждён: ошибка XML в ") + part + ": " + res.description());
    checkDepth(doc, 400);
}

namespace {
// Collects pugixml's output chunks into one string, in the order they are written.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
}  // namespace

// format_raw adds no indentation or line breaks, so the saved text keeps exactly the white space
// the tree holds.
std::string saveXml(const pugi::xml_document& doc, size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint);
    StringWriter w(out);
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    // pugixml writes a carriage return in text as it is, and a reader turns
    // it into a line feed: a "&#13;" the template had must stay one.
    if (out.find('\r') != std::string::npos) {
        std::string kept;
        kept.reserve(out.size() + 64);
        for (char c : out) {
            if (c == '\r') kept += "&#13;";
            else kept += c;
        }
        out = std::move(kept);
    }
    return out;
}

// Only declarations on this element itself are looked at, not those of its ancestors; for xmlns:w
// bound to uri the result is "w:", for a default namespace it is "", and otherwise the fallback
// gets the colon.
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

// open maps a key to the index of its latest start, so a repeated start key replaces the older one
// and a later end pairs with the newer. ended lists marks in the order they complete; ends with no
// open start are ignored, and starts never ended keep a null end.
void XmlBookmarkModel::collect() {
    std::unordered_map<std::string, size_t> open;
    std::vector<size_t> ended;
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
            ended.push_back(marks_.size());
            marks_.push_back({key, name, n, n, true});
            break;
        case XmlTraits::Marker::End: {
            auto it = open.find(key);
            if (it != open.end()) {
                marks_[it->second].end = n;
                ended.push_back(it->second);
                open.erase(it);
            }
            break;
        }
        case XmlTraits::Marker::None: break;
        }
        n = nextInOrder(n, root_, false);
    }
    dropSameNamed(ended);
}

void XmlBookmarkModel::dropSameNamed(const std::vector<size_t>& completed) {
    // Names are unique in the word processor: of several bookmarks named
    // alike (files saved by LibreOffice carry them) it keeps the one it
    // completes first in reading (a collapsed one where it stands) and none
    // that never ends; the others are plain markers to it, and to us.
    std::unordered_map<std::string, size_t> count;
    for (const auto& m : marks_) ++count[m.name];
    // Every name distinct: nothing to drop.
    if (count.size() == marks_.size()) return;
    std::unordered_map<std::string, size_t> keep;
    // emplace never overwrites, so each name keeps the first mark to complete; e.g. completed =
    // {3, 1} with both named A keeps 3.
    for (size_t i : completed) keep.emplace(marks_[i].name, i);
    for (size_t i = 0; i < marks_.size(); ++i) keep.emplace(marks_[i].name, i);  // none ends: the first
    std::vector<Mark> kept;
    for (size_t i = 0; i < marks_.size(); ++i)
        if (keep[marks_[i].name] == i) kept.push_back(std::move(marks_[i]));
    marks_ = std::move(kept);
}

// Markers record the offset before their node's own text is appended, so a start lies before the
// text of the node that carries it. A newline goes before every paragraph but the first, which
// makes text_ match the paragraph segments' lengths.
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
        // A leaf's text is already appended, so its subtree is skipped.
        n = nextInOrder(n, root_, leaf);
    }
    // A start without an end covers nothing.
    for (auto& m : marks_)
        if (!m.end || m.to < m.from) m.to = m.from;
    measured_ = true;
}

// at() throws for an index outside the marks.
std::string XmlBookmarkModel::text(int i) {
    if (!measured_) measure();
    const Mark& m = marks_.at(i);
    return text_.substr(m.from, m.to - m.from);
}

std::string XmlBookmarkModel::wholeText() {
    if (!measured_) measure();
    return text_;
}

void XmlBookmarkModel::segment() {
    segs_.clear();
    where_.clear();
    walkSegments(root_.first_child(), {}, 0, segs_);
    rebuildSums();
    segmented_ = true;
}

// The walk measure() makes, from n (the story's first node, or a paragraph
// that starts segment firstIndex) up to stop; true when stop was met.
bool XmlBookmarkModel::walkSegments(pugi::xml_node n, pugi::xml_node stop, size_t firstIndex,
                                    std::vector<Segment>& out) {
    // scratch_ is reused between walks; it holds only the current segment's text, so its size is
    // that segment's length and each marker's offset within it.
    std::string& text = scratch_;
    text.clear();
    size_t next = firstIndex;
    // Segment 0 is created only when the walk starts at the story's beginning; otherwise n is a
    // paragraph that opens the first new segment.
    if (firstIndex == 0) {
        out.emplace_back();
        next = 1;
    }
    auto close = [&] {
        if (!out.empty()) out.back().len = text.size();
    };
    while (n) {
        if (n == stop) {
            close();
            return true;
        }
        if (t_.skipSubtree(n)) {
            n = nextInOrder(n, root_, true);
            continue;
        }
        if (t_.isParagraph(n)) {
            close();
            out.emplace_back();
            out.back().first = n;
            // Index 1 is the first paragraph and gets no newline; from index 2 on each segment
            // starts with one, as measure() puts it.
            out.back().nl = next >= 2;
            ++next;
            text.clear();
            if (out.back().nl) text += '\n';
        }
        if (!out.empty() && t_.isMarker(n)) {
            out.back().markers.push_back(n.internal_object());
            // The offset is taken after the leading newline, as in measure(); e.g. a marker first
            // in paragraph 2 gets off 1.
            where_[n.internal_object()] = {next - 1, text.size()};
        }
        bool leaf = t_.leafText(n, text);
        n = nextInOrder(n, root_, leaf);
    }
    close();
    // Without a stop, true means the walk ran to the story's end.
    return !stop;
}

void XmlBookmarkModel::resegment(size_t lo, size_t hi) {
    // Marker entries of the old segments go; the walk writes fresh ones for whatever markers it
    // meets.
    for (size_t k = lo; k <= hi && k < segs_.size(); ++k)
        for (auto* m : segs_[k].markers) where_.erase(m);
    pugi::xml_node start = lo == 0 ? root_.first_child() : segs_[lo].first;
    // The paragraph after hi bounds the walk; with none, the walk runs to the end of the story.
    pugi::xml_node stop = hi + 1 < segs_.size() ? segs_[hi + 1].first : pugi::xml_node();
    std::vector<Segment> fresh;
    const bool metStop = walkSegments(start, stop, lo, fresh);
    // If the stop paragraph was never met, every segment from lo on is replaced.
    const size_t oldEnd = metStop ? hi + 1 : segs_.size();
    // Same number of segments: lengths change in place through the Fenwick deltas, with no
    // rebuild.
    if (fresh.size() == oldEnd - lo) {
        for (size_t j = 0; j < fresh.size(); ++j) {
            addLen(lo + j, static_cast<std::ptrdiff_t>(fresh[j].len) - static_cast<std::ptrdiff_t>(segs_[lo + j].len));
            segs_[lo + j] = std::move(fresh[j]);
        }
        return;
    }
    segs_.erase(segs_.begin() + static_cast<std::ptrdiff_t>(lo), segs_.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    segs_.insert(segs_.begin() + static_cast<std::ptrdiff_t>(lo), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    const size_t after = lo + fresh.size();
    // Segments after the splice moved index, so their markers' seg is renumbered.
    for (size_t k = after; k < segs_.size(); ++k)
        for (auto* m : segs_[k].markers) where_[m].seg = k;
    // Only the first paragraph has no line break before it.
    if (after < segs_.size() && segs_[after].nl != (after >= 2)) {
        Segment& s = segs_[after];
        s.nl = after >= 2;
        for (auto* m : s.markers) s.nl ? ++where_[m].off : --where_[m].off;
        s.nl ? ++s.len : --s.len;
    }
    rebuildSums();
}

// Linear Fenwick build, 1-based: sums_[i] starts with the length of segment i-1 and is added to
// its parent i + lowbit(i), where i & (~i + 1) is the lowest set bit. E.g. lengths 2, 3, 4 give
// sums_ = {0, 2, 5, 4}.
void XmlBookmarkModel::rebuildSums() {
    const size_t n = segs_.size();
    sums_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        sums_[i] += static_cast<std::ptrdiff_t>(segs_[i - 1].len);
        size_t j = i + (i & (~i + 1));
        if (j <= n) sums_[j] += sums_[i];
    }
}

// Updates node seg+1 and every node above it that covers it.
void XmlBookmarkModel::addLen(size_t seg, std::ptrdiff_t delta) {
    if (delta == 0) return;
    for (size_t i = seg + 1; i < sums_.size(); i += i & (~i + 1)) sums_[i] += delta;
}

// Total length of segments 0..seg-1, i.e. the text offset where segment seg begins; with lengths
// 2, 3, 4, prefix(2) = sums_[2] = 5 and prefix(3) = 4 + 5 = 9.
size_t XmlBookmarkModel::prefix(size_t seg) const {
    std::ptrdiff_t sum = 0;
    for (size_t i = std::min(seg, sums_.size() - 1); i > 0; i -= i & (~i + 1)) sum += sums_[i];
    return static_cast<size_t>(sum);
}

// npos when the walk never recorded the marker, e.g. one inside a skipped subtree.
size_t XmlBookmarkModel::segOf(pugi::xml_node marker) const {
    auto it = where_.find(marker.internal_object());
    return it == where_.end() ? std::string::npos : it->second.seg;
}

// Absolute offset from the segment's start plus the in-segment offset; an unrecorded marker reads
// as 0.
size_t XmlBookmarkModel::pos(pugi::xml_node marker) const {
    auto it = where_.find(marker.internal_object());
    return it == where_.end() ? 0 : prefix(it->second.seg) + it->second.off;
}

// The same rules measure() applies: collapsed or unended marks are empty, and an end before its
// start is clamped to the start.
std::pair<size_t, size_t> XmlBookmarkModel::span(size_t i) const {
    const Mark& m = marks_.at(i);
    size_t from = pos(m.start);
    if (m.collapsed || !m.end) return {from, from};
    return {from, std::max(from, pos(m.end))};
}

// Maps each marker node to its mark's index; rebuilt lazily after ownersValid_ is cleared, because
// erasing marks shifts indices.
const std::unordered_map<pugi::xml_node_struct*, size_t>& XmlBookmarkModel::owners() {
    if (!ownersValid_) {
        owner_.clear();
        for (size_t k = 0; k < marks_.size(); ++k) {
            owner_[marks_[k].start.internal_object()] = k;
            if (marks_[k].end) owner_[marks_[k].end.internal_object()] = k;
        }
        ownersValid_ = true;
    }
    return owner_;
}

// A full walk gives the reference offsets; each span computed from the segments must match, and so
// must the total segment length.
void XmlBookmarkModel::checkPositions() {
    measure();
    for (size_t k = 0; k < marks_.size(); ++k) {
        auto [from, to] = span(k);
        if (from != marks_[k].from || to != marks_[k].to)
            throw Error("Закладка " + marks_[k].name + ": " + std::to_string(from) + "-" + std::to_string(to) +
                        " вместо " + std::to_string(marks_[k].from) + "-" + std::to_string(marks_[k].to));
    }
    if (segmented_ && prefix(segs_.size()) != text_.size())
        throw Error("Длина текста " + std::to_string(prefix(segs_.size())) + " вместо " + std::to_string(text_.size()));
}

namespace {
// The nearest paragraph at or above n below root; null for a marker at block level.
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
    auto isMarker = [&](pugi::xml_node n) { return n && t_.isMarker(n); };
    if (!isMarker(at)) return;
    // The run is the maximal block of marker siblings around at, all at one text offset.
    pugi::xml_node first = at, last = at;
    while (isMarker(first.previous_sibling())) first = first.previous_sibling();
    while (isMarker(last.next_sibling())) last = last.next_sibling();
    if (first == last) return;
    const auto& owner = owners();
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
            // A mark whose both markers lie in this run covers nothing here, so it counts as
            // empty.
            bool empty = o.collapsed || (o.end && inRun(o.start) && inRun(o.end));
            if (empty) empties.push_back(n);
            else (t_.marker(n, key, name) == XmlTraits::Marker::End ? ends : starts).push_back(n);
        }
    }
    pugi::xml_node parent = first.parent(), after = last.next_sibling();
    // Each node moved before `after` in turn, so the run ends up ordered ends, empties, own
    // markers, starts.
    for (auto* group : {&ends, &empties, &own, &starts})
        for (auto n : *group) after ? parent.insert_move_before(n, after) : parent.append_move(n);
}

void XmlBookmarkModel::setText(int i, std::string_view value) {
    if (!segmented_) segment();
    measured_ = false;
    {
        // For an empty bookmark with both markers under one parent, its markers are ordered first,
        // so the text goes after marks that end there and before those that start there.
        auto [f, t] = span(static_cast<size_t>(i));
        if (f == t && marks_[i].end && marks_[i].start.parent() == marks_[i].end.parent())
            orderMarkersAt(marks_[i].start, marks_[i].start, marks_[i].end);
    }
    const auto [from, to] = span(static_cast<size_t>(i));
    // The paragraphs this write can change: those of its markers and those
    // whose text touches [from, to], where any bookmark it removes must lie.
    size_t lo = 0, hi = segs_.size() - 1;
    const size_t segS = segOf(marks_[i].start), segE = marks_[i].end ? segOf(marks_[i].end) : segS;
    if (segS != std::string::npos && segE != std::string::npos) {
        lo = std::min(segS, segE);
        hi = std::max(segS, segE);
        // A neighbouring segment joins the range when its boundary lies inside [from, to]; e.g.
        // from = 5 and segment 2 beginning at 5 pulls segment 1 in.
        for (size_t k = segS; k > 0 && prefix(k) >= from; --k) lo = std::min(lo, k - 1);
        for (size_t k = segS; k + 1 < segs_.size() && prefix(k + 1) <= to; ++k) hi = std::max(hi, k + 1);
    }
    // Bookmarks that lie wholly inside the replaced text go with it, as in the word processor.
    std::vector<size_t> inside;
    {
        const auto& owner = owners();
        std::vector<size_t> near;
        // Indices of bookmarks with a marker in the touched segments, sorted and without
        // duplicates.
        for (size_t k = lo; k <= hi; ++k)
            for (auto* mk : segs_[k].markers)
                if (auto it = owner.find(mk); it != owner.end()) near.push_back(it->second);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (size_t k : near) {
            if (k == static_cast<size_t>(i) || !marks_[k].end) continue;
            auto [of, ot] = span(k);
            // An empty mark goes only strictly inside (from, to); a non-empty one goes when it
            // lies within [from, to] but is not exactly it. Writing [3, 8): [3, 8) stays, [4, 8)
            // goes, an empty mark at 3 stays, one at 5 goes.
            bool gone = of == ot ? of > from && of < to : of >= from && ot <= to && (of > from || ot < to);
            if (gone) inside.push_back(k);
        }
    }
    // Highest index first, so erasing does not shift those still to erase; i steps down for each
    // removed mark before it.
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        Mark& o = marks_[*it];
        if (o.end != o.start) o.end.parent().remove_child(o.end);
        o.start.parent().remove_child(o.start);
        marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(*it));
        if (*it < static_cast<size_t>(i)) --i;
        ownersValid_ = false;
    }
    Mark& m = marks_.at(i);
    // A collapsed marker becomes a start/end pair so the new text can lie between them.
    if (m.collapsed) {
        auto [s, e] = t_.expandCollapsed(m.start);
        if (ownersValid_) {
            owner_.erase(m.start.internal_object());
            owner_[s.internal_object()] = owner_[e.internal_object()] = static_cast<size_t>(i);
        }
        m.start = s;
        m.end = e;
        m.collapsed = false;
    }
    if (!m.end) {
        m.end = t_.makeEnd(m.start, m.key);
        if (ownersValid_) owner_[m.end.internal_object()] = static_cast<size_t>(i);
    }
    pugi::xml_node S = m.start, E = m.end;

    // Everything between the markers, in document order.
    std::vector<pugi::xml_node> leaves, markers;
    pugi::xml_node firstBlockPara;
    bool reached = false;
    std::string scratch;
    // The nodes strictly between the markers, starting past S's subtree; leaves are not entered,
    // so their inner nodes are not listed.
    for (pugi::xml_node n = nextInOrder(S, root_, true); n;) {
        if (n == E) {
            reached = true;
            break;
        }
        if (t_.skipSubtree(n)) {
            n = nextInOrder(n, root_, true);
            continue;
        }
        if (!firstBlockPara && t_.isParagraph(n)) firstBlockPara = n;
        if (t_.isMarker(n)) markers.push_back(n);
        scratch.clear();
        bool leaf = t_.leafText(n, scratch);
        if (leaf) leaves.push_back(n);
        n = nextInOrder(n, root_, leaf);
    }
    if (reached) {
        // Empty bookmarks at the start of the replaced text stay at its start:
        // the new text comes after them, as it does in the word processor.
        const auto& owner = owners();
        std::vector<pugi::xml_node> kept;
        for (auto mk : markers) {
            auto it = owner.find(mk.internal_object());
            if (it == owner.end() || it->second == static_cast<size_t>(i)) continue;
            auto [of, ot] = span(it->second);
            // Only markers sharing S's parent move, placed before S.
            if (of == ot && of == from && mk.parent() == S.parent()) S.parent().insert_move_before(mk, S);
            else kept.push_back(mk);
        }
        markers = std::move(kept);
    }
    // E was not found after S, so it moves right after S and nothing is removed.
    if (!reached) {
        // End before start: treat as collapsed at the start.
        leaves.clear();
        markers.clear();
        firstBlockPara = {};
        S.parent().insert_move_after(E, S);
    }

    // Formatting comes from the first leaf with text, else the first leaf, else the nearest leaf
    // before S.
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
    // Start inside a paragraph: the text goes right after S.
    if (P1) {
        t_.insertContent(S.parent(), S, formatFrom, value);
    } else {
        // A block-level start: the text goes into the first paragraph it covers.
        if (!firstBlockPara) firstBlockPara = t_.newParagraph(S.parent(), S);
        t_.insertContent(firstBlockPara, t_.contentStart(firstBlockPara), formatFrom, value);
        P1 = firstBlockPara;
    }
    // Old leaves are removed only after insertion, as formatFrom may be one of them.
    for (auto l : leaves) l.parent().remove_child(l);

    if (P2 && P1 != P2 && P1.parent() == P2.parent()) {
        // Replacing text across paragraphs joins them, as a word processor does.
        for (auto mk : markers)
            if (enclosingParagraph(t_, mk, root_) != P1 && enclosingParagraph(t_, mk, root_) != P2) P1.append_move(mk);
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
        // last is the final sibling before E, or the last child of S's parent when E lies
        // elsewhere; E then moves after it.
        for (auto c = S.next_sibling(); c && c != E; c = c.next_sibling()) last = c;
        if (E.parent() != S.parent()) S.parent().insert_move_after(E, last);
    }
    // Starts of other bookmarks that were inside the replaced text now sit
    // at its end, next to this end marker.
    orderMarkersAt(E, {}, {});
    t_.keepSpaceAfter(E, root_);
    // lo and hi were fixed before the write, and the paragraph after hi was not touched, so it
    // bounds the walk again.
    resegment(lo, hi);
    if (checkEveryWrite) checkPositions();
}

}  // namespace vx::docgen::native
