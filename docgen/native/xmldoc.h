#pragma once
// Bookmarks in XML word-processing documents (.docx and .odt share this):
// a bookmark is a start and an end marker somewhere in the tree; its text is
// whatever text lies between them in document order.
#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx::docgen::native {

// The element's name equals name (the walks ask this of every node).
inline bool is(pugi::xml_node n, const std::string& name) { return std::strcmp(n.name(), name.c_str()) == 0; }

class XmlTraits {
public:
    enum class Marker { None, Start, End, Collapsed };
    virtual ~XmlTraits() = default;
    virtual bool isParagraph(pugi::xml_node n) const = 0;
    // Paragraph properties stay with their paragraph when paragraphs merge.
    virtual bool isParagraphProps(pugi::xml_node n) const = 0;
    virtual bool skipSubtree(pugi::xml_node n) const = 0;
    // A leaf is a piece of text content that a replacement removes whole.
    // Appends its text to out (which holds the text so far) and returns true.
    virtual bool leafText(pugi::xml_node n, std::string& out) const = 0;
    virtual Marker marker(pugi::xml_node n, std::string& key, std::string& name) const = 0;
    // marker() without copying the key and name.
    virtual bool isMarker(pugi::xml_node n) const {
        std::string key, name;
        return marker(n, key, name) != Marker::None;
    }
    // Inserts the replacement text after `after` (a child of parent, or null
    // for the first position), formatted like `formatFrom` when given.
    virtual void insertContent(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node formatFrom,
                               std::string_view text) const = 0;
    // The node after which paragraph content may start (props), or null.
    virtual pugi::xml_node contentStart(pugi::xml_node paragraph) const = 0;
    virtual pugi::xml_node newParagraph(pugi::xml_node parent, pugi::xml_node after) const = 0;
    // Turns a collapsed marker into a start/end pair; returns {start, end}.
    virtual std::pair<pugi::xml_node, pugi::xml_node> expandCollapsed(pugi::xml_node n) const = 0;
    virtual pugi::xml_node makeEnd(pugi::xml_node start, const std::string& key) const = 0;
    // After a replacement ending at `end`: keeps a space that follows from
    // being swallowed by the format's white-space rule.
    virtual void keepSpaceAfter(pugi::xml_node /*end*/, pugi::xml_node /*root*/) const {}
};

class XmlBookmarkModel {
public:
    XmlBookmarkModel(const XmlTraits& traits, pugi::xml_node root);
    int count() const { return static_cast<int>(marks_.size()); }
    const std::string& name(int i) const { return marks_.at(i).name; }
    pugi::xml_node startNode(int i) const { return marks_.at(i).start; }
    std::string text(int i);
    std::string wholeText();
    void setText(int i, std::string_view value);
    // The story's text changed outside setText (a form field's result): the
    // positions are measured again before the next read or write.
    void invalidate() {
        measured_ = false;
        segmented_ = false;
    }
    // Compares the positions kept between writes with a walk over the whole
    // story; throws Error on a difference. Tests turn it on for every write.
    void checkPositions();
    static inline bool checkEveryWrite = false;

private:
    struct Mark {
        std::string key, name;
        pugi::xml_node start, end;
        bool collapsed = false;
        size_t from = 0, to = 0;
    };
    // The story's text cut at every paragraph: a paragraph's text does not
    // depend on what came before it, so a write measures again only the
    // paragraphs it touched. Segment 0 is what precedes the first paragraph.
    struct Segment {
        pugi::xml_node first;  // the paragraph that starts it (null for segment 0)
        size_t len = 0;        // its text, the line break before it included
        bool nl = false;       // begins with that line break
        std::vector<pugi::xml_node_struct*> markers;
    };
    struct Where {
        size_t seg, off;
    };
    void collect();
    void dropSameNamed(const std::vector<size_t>& ended);
    void measure();
    void orderMarkersAt(pugi::xml_node at, pugi::xml_node ownStart, pugi::xml_node ownEnd);
    const std::unordered_map<pugi::xml_node_struct*, size_t>& owners();
    void segment();
    bool walkSegments(pugi::xml_node from, pugi::xml_node stop, size_t firstIndex, std::vector<Segment>& out);
    void resegment(size_t lo, size_t hi);
    void rebuildSums();
    void addLen(size_t seg, std::ptrdiff_t delta);
    size_t prefix(size_t seg) const;
    size_t pos(pugi::xml_node marker) const;
    size_t segOf(pugi::xml_node marker) const;
    std::pair<size_t, size_t> span(size_t i) const;

    const XmlTraits& t_;
    pugi::xml_node root_;
    std::vector<Mark> marks_;
    std::string text_;
    bool measured_ = false;
    std::unordered_map<pugi::xml_node_struct*, size_t> owner_;
    bool ownersValid_ = false;
    std::vector<Segment> segs_;
    std::vector<std::ptrdiff_t> sums_;  // Fenwick tree over the segments' lengths
    std::unordered_map<pugi::xml_node_struct*, Where> where_;
    bool segmented_ = false;
    std::string scratch_;
};

// Next node in document order; with skipChildren the subtree of n is passed over.
pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren);
// Refuses trees nested deeper than maxDepth (hostile files).
void checkDepth(const pugi::xml_document& doc, int maxDepth);
// Parses with the options every native reader uses; throws Error.
void parseXml(pugi::xml_document& doc, const std::string& data, const char* part);
// The same over a buffer the document parses in place; it must outlive doc.
void parseXmlInPlace(pugi::xml_document& doc, std::string& buffer, const char* part);
// sizeHint: the expected size (the part as read), so the text grows once.
std::string saveXml(const pugi::xml_document& doc, size_t sizeHint = 0);
// Prefix bound to a namespace URI on the element (with ':' appended, or "").
std::string prefixFor(pugi::xml_node element, const char* uri, const char* fallback);

}  // namespace vx::docgen::native
