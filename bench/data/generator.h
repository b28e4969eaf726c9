#pragma once
// Fills a database, through the data module, with what a district office
// gathers over years: document types, a field dictionary, templates in
// Russian and Kazakh with their fields and attachments, catalogues and
// documents whose values are names, addresses, sums and dates. The same seed
// gives the same database.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/dm/dm.h"

namespace vx::bench {

// splitmix64: the same numbers on every platform and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(below(static_cast<int>(v.size())))];
    }

private:
    std::uint64_t s_;
};

// What a field holds, for making its values.
enum class ValueKind { Person, Address, Sum, Date, Iin, Phone, Organisation, Position, City, Number, Text };

struct GenOptions {
    int documents = 100000;
    int templates = 2000;  // half Russian, half their Kazakh pairs
    int fieldsPerTemplate = 20;
    int wideEvery = 100;   // every such template has 50 fields
    int dictionary = 400;  // fields in the dictionary
    int types = 24;
    int folders = 200;
    int attachmentPercent = 10;  // templates with an attachment
    std::uint64_t seed = 1;
    std::function<void(const std::string& stage, int done, int total)> progress;
};

struct GenResult {
    std::vector<std::int64_t> templates;  // keys, in the order made
    std::vector<std::int64_t> documents;
    std::int64_t values = 0;
};

// The templates, fields, catalogues and attachments (no documents). Keys of
// the templates made are appended to out.templates.
void generateCatalogue(data::TDM& dm, const GenOptions& o, GenResult& out);
// Documents of the templates in out.templates, through CreateDocWithValues.
void generateDocuments(data::TDM& dm, const GenOptions& o, GenResult& out);
GenResult generate(data::TDM& dm, const GenOptions& o);

// Turns the database's forced writes off (while it is filled: a commit then
// does not wait for the disk) or on again, with gfix; a local file through
// the embedded engine set up by prepareEmbeddedEngine, else through its server.
// Nobody may be attached. Throws with gfix's words on failure.
void setForcedWrites(const std::string& database, const std::string& password, bool on);

// A value of that kind in language lang (1 Russian, 2 Kazakh).
std::string makeValue(Rng& r, ValueKind k, int lang);
// The kind a dictionary field of that name was made with (Text for others).
ValueKind kindOfField(const std::string& fieldName);

}  // namespace vx::bench
