#pragma once
// Bookmarks in XML word-processing documents (.docx and .odt share this):
// a bookmark is a start and an end marker somewhere in the tree; its text is
// whatever text lies between them in document order.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vx::docgen::native {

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
    std::string text(int i);
    std::string wholeText();
    void setText(int i, std::string_view value);

private:
    struct Mark {
        std::string key, name;
        pugi::xml_node start, end;
        bool collapsed = false;
        size_t from = 0, to = 0;
    };
    void collect();
    void measure();
    void orderMarkersAt(pugi::xml_node at, pugi::xml_node ownStart, pugi::xml_node ownEnd);
    const XmlTraits& t_;
    pugi::xml_node root_;
    std::vector<Mark> marks_;
    std::string text_;
    bool measured_ = false;
};

// Next node in document order; with skipChildren the subtree of n is passed over.
pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren);
// Refuses trees nested deeper than maxDepth (hostile files).
void checkDepth(const pugi::xml_document& doc, int maxDepth);
// Parses with the options every native reader uses; throws Error.
void parseXml(pugi::xml_document& doc, const std::string& data, const char* part);
std::string saveXml(const pugi::xml_document& doc);
// Prefix bound to a namespace URI on the element (with ':' appended, or "").
std::string prefixFor(pugi::xml_node element, const char* uri, const char* fallback);

}  // namespace vx::docgen::native
