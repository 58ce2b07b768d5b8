#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vkdb {

// One line of an import source and where it stands.
struct SourceLine {
    std::string file;
    std::size_t number = 0;   // from 1
    std::string text;         // without the line end

    // "file:number", for messages.
    std::string where() const { return file + ":" + std::to_string(number); }
};

// The lines of an import source: a .tsv or .jsonl file, or a folder whose .tsv files are read
// one after the other in name order (the shipped dictionaries are split into several files).
// Line ends may be LF or CR LF; a UTF-8 byte-order mark at the start of a file is dropped;
// blank lines are passed over.
class SourceReader {
public:
    enum class Format { Tsv, Jsonl };

    // Throws std::runtime_error for a source that does not exist, a file that is neither .tsv
    // nor .jsonl, or a folder without .tsv files.
    explicit SourceReader(const std::filesystem::path& source);

    Format format() const { return format_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }

    // Reads the next line that is not blank into `line`; false at the end of the last file.
    // Throws std::runtime_error when a file cannot be read.
    bool next(SourceLine& line);

private:
    bool openNext();

    Format format_ = Format::Tsv;
    std::vector<std::filesystem::path> files_;
    std::size_t nextFile_ = 0;
    std::ifstream in_;
    std::string current_;
    std::size_t lineNo_ = 0;
};

} // namespace vkdb
