/*
 * Wraps a string of paragraph markup in a document part, adds a content-types part and package
 * relationships that point at that part, and returns the serialized archive bytes. The body is
 * inserted unescaped between the opening body tag and an empty section-properties element, so it
 * must already be well-formed markup in the w namespace.
 */
#pragma once
// The smallest .docx around a body of WordprocessingML paragraphs, built
// through an empty archive so that the benchmarks need no fixture file.
#include <string>

#include "docgen/native/zipio.h"

namespace vx::docgen::bench {

inline std::string packDocx(const std::string& body) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "<w:sectPr/></w:body></w:document>";
    const char* ct =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const char* rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // The length 22 must be passed explicitly: the literal holds zero bytes, and the constructor
    // without a length would stop at the first one.
    std::string empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    native::ZipArchive z = native::ZipArchive::read(empty);
    z.replace("[Content_Types].xml", ct);
    z.replace("_rels/.rels", rels);
    z.replace("word/document.xml", doc);
    // All three parts are set before serializing, so the result never lacks the part the
    // relationships target.
    return z.serialize();
}

}  // namespace vx::docgen::bench
