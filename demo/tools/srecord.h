// Motorola S-record files, as the stand-in firmware loader reads them: every
// record is checked for its form and its checksum before anything is sent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace srec {

struct Record {
    int type = 0;                     // the digit after 'S': 0..3, 5..9
    unsigned long address = 0;
    std::vector<unsigned char> data;  // the bytes between address and checksum
};

struct ParseResult {
    std::vector<Record> records;
    std::string error;  // empty when every record is sound
    int errorLine = 0;  // 1-based line of the first bad record
};

// Checks one line (without its line end; a trailing CR is allowed). On
// failure returns false and sets `why`.
bool parse_record(const std::string& line, Record* out, std::string* why);

// Checks every line of a file's text. Empty lines are skipped; a text with
// no record at all is an error too.
ParseResult parse_text(const std::string& text);

// The checksum byte of a record: the ones' complement of the low byte of the
// sum of the count, address and data bytes.
unsigned char checksum(const std::vector<unsigned char>& count_address_data);

}  // namespace srec
