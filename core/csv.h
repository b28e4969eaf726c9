#pragma once
// Reading a table saved as CSV (UTF-8, quoted fields as spreadsheets write
// them, comma or semicolon between fields). No Qt: the command-line tool uses it too.
#include <string>
#include <string_view>
#include <vector>

namespace vx::csv {

struct Row {
    int line = 0;  // 1-based line of the file where the row starts
    std::vector<std::string> fields;
};

struct Table {
    char separator = ',';
    std::vector<std::string> header;  // field names, spaces around them removed
    int headerLine = 0;
    std::vector<Row> rows;  // data rows; ragged ones included as read
};

// A byte-order mark is skipped; lines holding nothing are skipped. The
// separator is the one of ',' and ';' found more often outside quotes in the
// header line (',' when neither). Raises vx::Error (text in the current
// language, with the line number) for an unclosed quote, text that is not
// UTF-8, a header with an empty or repeated name, or an empty file.
Table parse(std::string_view text);
// parse() over a file's bytes; raises vx::Error when it cannot be read.
Table readFile(const std::string& path);

// Empty when the row has as many fields as the header, else the message
// naming the row's line and both counts.
std::string raggedMessage(const Table& table, const Row& row);

}  // namespace vx::csv
