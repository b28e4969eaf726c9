#pragma once
// What the search box looks through - documents' names, their templates' texts
// and the values typed into them - upper-cased by the database itself and held
// in memory per connection, so that a search reads only the rows it finds.
// Every committed change of those leaves a row naming the document or template
// in VX_SEARCH_LOG (triggers made on first use): the next search reads the rows
// past the last one it saw and reads those documents again, whichever desk
// made the change; nothing is read twice when nothing changed.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/fb/client.h"

namespace vx::data {

class SearchIndex {
public:
    SearchIndex();
    ~SearchIndex();

    // The documents (ascending ids) whose name, template text or one typed
    // value matches the way UPPER(text) LIKE UPPER('%' || pattern || '%')
    // does ("%" and "_" are wildcards).
    std::vector<std::int64_t> find(db::Transaction& read, const std::string& pattern);

    // Starts reading the whole copy on an attachment of its own, so that the
    // first search finds it ready rather than waiting seconds for it; that
    // search waits for what is left, and reads the copy itself should the
    // reading fail. Nothing happens once the copy is read or being read.
    void preload(const db::ConnectParams& params);

    // LIKE '%pattern%' over UTF-8 text, "_" being one character.
    static bool contains(const std::string& text, const std::string& pattern);

    std::size_t documents() const { return docs_.size(); }

    // Bytes the copy holds: texts, the trigram postings and the maps.
    std::size_t memoryBytes() const;

    // How often the whole copy was read and how many documents were read
    // again one by one since this index was made.
    std::int64_t fullLoads() const { return fullLoads_; }
    std::int64_t documentsReread() const { return reread_; }
    // How often the trigram postings were made (with each full read, and
    // again from the copy once many documents changed).
    std::int64_t postingBuilds() const { return postingBuilds_; }

    // Log rows kept: a desk that fell further behind reads everything again.
    static constexpr std::int64_t kKeep = 100000;

private:
    struct Doc {
        std::int64_t id = 0;
        std::int64_t tmpl = 0;
        bool hasName = false;
        bool hasValue = false;
        std::string name;
        std::string values;  // each value followed by '\0'
        // The pairs of adjacent bytes in the name and values, hashed: a
        // document lacking one of the pattern's pairs cannot match.
        std::array<std::uint64_t, 16> pairs{};
    };

    struct Preload;
    void adoptPreload();
    void refresh(db::Transaction& read);
    void ensureLog(db::Transaction& read);
    void loadAll(db::Transaction& read);
    void rereadDocument(db::Transaction& read, std::int64_t id);
    void rereadDocuments(db::Transaction& read, const std::vector<std::int64_t>& ids);
    void place(std::int64_t id, Doc* fresh);
    void rereadTemplate(db::Transaction& read, std::int64_t id);
    Doc* doc(std::int64_t id);
    void buildPostings();
    void forget(std::int64_t id);
    std::vector<std::pair<std::int64_t, std::size_t>> candidates(const std::vector<std::uint32_t>& grams) const;
    db::Statement& stmt(std::unique_ptr<db::Statement>& s, db::Transaction& read, const char* sql);

    std::vector<Doc> docs_;                                    // by id
    std::unordered_map<std::int64_t, std::string> templates_;  // non-null texts
    // Documents by template (ascending ids): a template whose text matches
    // brings its documents without a look at every document.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> byTemplate_;

    // Which documents hold each trigram (three characters of a name or of one
    // value, hashed into a million buckets): per bucket the ascending
    // positions in postingIds_ as varint gaps. A collision only brings a
    // candidate more, which the matcher then turns down.
    std::vector<std::uint32_t> postingStart_;  // per bucket, and the end: offsets into postingBytes_
    std::vector<std::uint32_t> postingCount_;
    std::vector<std::uint8_t> postingBytes_;
    std::vector<std::int64_t> postingIds_;  // the documents when the postings were made
    // Documents read again, added or deleted since: their postings are stale
    // or missing, so each is looked at whatever the postings say.
    std::vector<std::int64_t> changed_;
    bool loaded_ = false;
    bool logReady_ = false;
    std::string database_;
    std::int64_t cursor_ = 0;  // every log row up to here is applied
    // Log rows above the cursor not visible yet (their transaction was still
    // committing), with when they were first missed; those applied already.
    std::map<std::int64_t, std::chrono::steady_clock::time_point> missing_;
    std::vector<std::int64_t> appliedAbove_;
    std::int64_t fullLoads_ = 0, reread_ = 0, postingBuilds_ = 0;
    std::unique_ptr<db::Statement> top_, log_, docRow_, docValues_, tmplRow_, upper_;
    std::unique_ptr<Preload> preload_;
    const std::atomic<bool>* cancel_ = nullptr;  // a reading ahead no longer wanted
};

}  // namespace vx::data
